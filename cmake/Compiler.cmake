# Compiler settings shared by every target of the project.

# Warnings are errors everywhere.
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The 32-bit DLL requires SSE2. Doubles are computed in SSE registers so
    # that table building gives the same bits as on x86-64. Hosts may call us
    # with a 4-byte aligned stack, so realign it where SSE spills need 16.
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
