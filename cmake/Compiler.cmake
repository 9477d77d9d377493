# Compiler settings shared by every target of the project.

# Warnings are errors everywhere.
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The 32-bit DLL requires SSE2. Doubles are computed in SSE registers so
    # that table building gives the same bits as on x86-64. Hosts may call us
    # with a 4-byte aligned stack, so realign it where spills need 16 bytes
    # (SSE) or 32 (AVX2).
    add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
  endif()
else()
  add_compile_options(-fvisibility=hidden $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(IU_X86 ON)
else()
  set(IU_X86 OFF)
endif()

# Sanitizers, for every target of the build and for programs that load the
# library (the package test's consumer): IU_SANITIZE is empty, address,undefined,
# thread, or fuzzer (libFuzzer coverage with AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz targets add -fsanitize=fuzzer).
set(IU_SANITIZE "" CACHE STRING "Sanitizers: empty, address,undefined, thread or fuzzer")
set_property(CACHE IU_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread" "fuzzer")
set(IU_SANITIZE_COMPILE_FLAGS "")
set(IU_SANITIZE_LINK_FLAGS "")
if(IU_SANITIZE STREQUAL "address,undefined")
  set(IU_SANITIZE_COMPILE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  set(IU_SANITIZE_LINK_FLAGS -fsanitize=address,undefined)
elseif(IU_SANITIZE STREQUAL "thread")
  set(IU_SANITIZE_COMPILE_FLAGS -fsanitize=thread)
  set(IU_SANITIZE_LINK_FLAGS -fsanitize=thread)
elseif(IU_SANITIZE STREQUAL "fuzzer")
  set(IU_SANITIZE_COMPILE_FLAGS -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined
                                -fno-sanitize-recover=all)
  set(IU_SANITIZE_LINK_FLAGS -fsanitize=address,undefined)
elseif(NOT IU_SANITIZE STREQUAL "")
  message(FATAL_ERROR "IU_SANITIZE: expected address,undefined, thread or fuzzer, got '${IU_SANITIZE}'")
endif()
if(IU_SANITIZE_COMPILE_FLAGS)
  # Sanitized builds stay fast enough to test: -O1, with frame pointers for the reports.
  list(APPEND IU_SANITIZE_COMPILE_FLAGS -O1 -fno-omit-frame-pointer)
  add_compile_options(${IU_SANITIZE_COMPILE_FLAGS})
  add_link_options(${IU_SANITIZE_LINK_FLAGS})
endif()
