# Installation and packages for host developers, part of every build of the
# library (with or without the tool):
#   cmake --install   the library, the public header and IDL, a CMake package
#                     (find_package(ImageUtility), target ImageUtility::imageutility)
#                     and imageutility.pc; on Windows also the registration-free
#                     COM manifest; the tool when it is built
#   cpack             a Debian package of the Linux build, a zip of the Windows one
# The library's own install() rules are in src/CMakeLists.txt, the tool's in
# tools/CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(IU_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ImageUtility)
set(IU_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Hosts compile the public header as C++17 or later.
set_property(TARGET imageutility APPEND PROPERTY INTERFACE_COMPILE_FEATURES cxx_std_17)

install(FILES ${CMAKE_SOURCE_DIR}/include/imageutility/imageutility.idl
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/imageutility)

install(EXPORT ImageUtilityTargets NAMESPACE ImageUtility:: DESTINATION ${IU_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ImageUtilityConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/ImageUtilityConfig.cmake
                              INSTALL_DESTINATION ${IU_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/ImageUtilityConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/ImageUtilityConfig.cmake
              ${CMAKE_BINARY_DIR}/package/ImageUtilityConfigVersion.cmake
        DESTINATION ${IU_CMAKE_PACKAGE_DIR})

# The .pc file finds its prefix from its own location, so an unpacked package
# works wherever it lies.
file(RELATIVE_PATH IU_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${IU_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" IU_PC_TO_PREFIX "${IU_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/imageutility.pc.in ${CMAKE_BINARY_DIR}/package/imageutility.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/imageutility.pc DESTINATION ${IU_PKGCONFIG_DIR})

if(WIN32)
  # Registration-free COM: hosts that cannot write the registry activate the
  # class through this assembly manifest, kept next to the DLL.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(IU_MANIFEST_ARCH amd64)
  else()
    set(IU_MANIFEST_ARCH x86)
  endif()
  set(IU_MANIFEST_VERSION ${PROJECT_VERSION}.0)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/Orvane.ImageUtility.manifest.in
                 ${CMAKE_BINARY_DIR}/Orvane.ImageUtility.manifest @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/Orvane.ImageUtility.manifest DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_PACKAGE_NAME imageutility)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(TARGET imageutil)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvane Image Utility: in-process image component, header and tool")
else()
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvane Image Utility: in-process image component and header")
endif()
set(CPACK_PACKAGE_CONTACT "Orvane Image Utility developers")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # The run-time dependencies (codec and font libraries) are read off the binaries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
