# Row kernels: a scalar reference for every kernel, SSE2 variants on x86
# (both Windows targets and x86-64 Linux), AVX2 variants on x86-64 chosen at
# run time. Only the instruction-set files get instruction-set flags.

set(IU_SIMD_SSE2 OFF)
set(IU_SIMD_AVX2 OFF)
if(IU_ENABLE_SIMD AND IU_X86)
  set(IU_SIMD_SSE2 ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(IU_SIMD_AVX2 ON)
  endif()
endif()

set(IU_AVX2_FLAGS -mavx2)
if(WIN32)
  # GCC does not align the stack to 32 bytes on Windows x64; make the
  # assembler turn aligned vector moves into unaligned ones in AVX2 files.
  list(APPEND IU_AVX2_FLAGS -Wa,-muse-unaligned-vector-move)
endif()

# iu_kernel_sources(<target> [SCALAR files...] [SSE2 files...] [AVX2 files...])
function(iu_kernel_sources target)
  cmake_parse_arguments(K "" "" "SCALAR;SSE2;AVX2" ${ARGN})
  target_sources(${target} PRIVATE ${K_SCALAR})
  if(IU_SIMD_SSE2 AND K_SSE2)
    target_sources(${target} PRIVATE ${K_SSE2})
    if(NOT WIN32 OR CMAKE_SIZEOF_VOID_P EQUAL 8)
      set_source_files_properties(${K_SSE2} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -msse2)
    endif()
  endif()
  if(IU_SIMD_AVX2 AND K_AVX2)
    target_sources(${target} PRIVATE ${K_AVX2})
    set_source_files_properties(${K_AVX2} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${IU_AVX2_FLAGS}")
  endif()
endfunction()
