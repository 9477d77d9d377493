# The libraries the benchmarks measure beside the component, found once for
# every benchmark, each as one target: iu_peer_pixman, iu_peer_yuv,
# iu_peer_png, iu_peer_turbojpeg, iu_peer_freetype and iu_peer_webp. Linux only: none of them
# is built for Windows here. All are required where benchmarks are built.
find_package(PkgConfig REQUIRED)
foreach(peer pixman:pixman-1 png:libpng turbojpeg:libturbojpeg freetype:freetype2 webp:libwebp)
  string(REPLACE ":" ";" peer "${peer}")
  list(GET peer 0 name)
  list(GET peer 1 module)
  string(TOUPPER ${name} prefix)
  pkg_check_modules(IU_PEER_${prefix} REQUIRED IMPORTED_TARGET ${module})
  add_library(iu_peer_${name} INTERFACE)
  target_link_libraries(iu_peer_${name} INTERFACE PkgConfig::IU_PEER_${prefix})
endforeach()

# libyuv ships no pkg-config file.
find_library(IU_PEER_YUV_LIBRARY yuv REQUIRED)
find_path(IU_PEER_YUV_INCLUDE_DIR libyuv.h REQUIRED)
add_library(iu_peer_yuv INTERFACE)
target_link_libraries(iu_peer_yuv INTERFACE ${IU_PEER_YUV_LIBRARY})
target_include_directories(iu_peer_yuv SYSTEM INTERFACE ${IU_PEER_YUV_INCLUDE_DIR})
