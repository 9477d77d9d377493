# Shared part of the mingw-w64 toolchains. The compilers are named with their
# -posix suffix: the unsuffixed names are alternatives links that may point at
# the win32-thread variant.
set(CMAKE_C_COMPILER ${IU_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${IU_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${IU_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${IU_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -static links libgcc, libstdc++ and winpthread in, so the DLL and the test
# programs import only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
