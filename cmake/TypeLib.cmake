# The type library of the Windows DLL: the public IDL as it stands at build
# time (every record, constant, interface and the class), wrapped in a
# library block by typelib_idl.cmake, compiled by widl and embedded in the
# DLL as the TYPELIB resource 1, where LoadTypeLib finds it.

# iu_embed_type_library(<target>)
function(iu_embed_type_library target)
  find_program(IU_WIDL NAMES i686-w64-mingw32-widl x86_64-w64-mingw32-widl widl REQUIRED)
  # unknwn.idl and what it imports, and stdole2.tlb for importlib: wine's
  # development files (libwine-dev) and wine itself.
  find_path(IU_IDL_IMPORTS unknwn.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
            /usr/share/mingw-w64/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(IU_STDOLE_DIR stdole2.tlb PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
            /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/x86_64-windows /usr/lib/wine/i386-windows
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch --win64)
  else()
    set(arch --win32)
  endif()
  set(idl ${CMAKE_SOURCE_DIR}/include/imageutility/imageutility.idl)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/typelib)
  add_custom_command(
    OUTPUT ${dir}/imageutility.tlb
    COMMAND ${CMAKE_COMMAND} -DIDL=${idl} -DOUT=${dir}/imageutility_library.idl -P
            ${CMAKE_SOURCE_DIR}/cmake/typelib_idl.cmake
    COMMAND ${IU_WIDL} ${arch} -I${IU_IDL_IMPORTS} -L${IU_STDOLE_DIR} -t -o ${dir}/imageutility.tlb
            ${dir}/imageutility_library.idl
    DEPENDS ${idl} ${CMAKE_SOURCE_DIR}/cmake/typelib_idl.cmake
    COMMENT "Compiling the type library"
    VERBATIM)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/typelib.rc.tmp "1 TYPELIB \"${dir}/imageutility.tlb\"\n")
  configure_file(${dir}/typelib.rc.tmp ${dir}/typelib.rc COPYONLY)
  set_source_files_properties(${dir}/typelib.rc PROPERTIES OBJECT_DEPENDS ${dir}/imageutility.tlb)
  target_sources(${target} PRIVATE ${dir}/typelib.rc)
endfunction()
