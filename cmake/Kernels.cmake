# Row kernels: a scalar reference for every kernel, SSE2 and AVX2 variants on
# every x86 target (both Windows DLLs and x86-64 Linux), chosen at run time;
# SSE2 is the 32-bit DLL's baseline. Only the instruction-set files get
# instruction-set flags.

set(IU_SIMD_SSE2 OFF)
set(IU_SIMD_AVX2 OFF)
if(IU_ENABLE_SIMD AND IU_X86)
  set(IU_SIMD_SSE2 ON)
  set(IU_SIMD_AVX2 ON)
endif()

set(IU_AVX2_FLAGS -mavx2)
if(WIN32)
  # GCC does not align the stack to 32 bytes on Windows x64; make the
  # assembler turn aligned vector moves into unaligned ones in AVX2 files.
  # The 32-bit DLL realigns its stack (-mstackrealign), and gets this too.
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
