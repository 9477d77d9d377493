// A source warped onto the same rectangle turned by 30 degrees, nearest and
// filtered, next to pixman drawing the same rotation with the equivalent
// affine transform (op SRC) and a memcpy of one source, the unit the other
// timings are divided by (see ratios.py). The argument is the source's
// width: 256 x 256 stays in the caches, 1024 x 1024 in the last level,
// 1920 x 1080 is one frame and 3840 x 2160 (33 MB) has source and
// destination in memory.
//
// The perspective warp draws the same source onto a trapezoid whose top edge
// is half as wide as its bottom (a picture laid on a floor), into a
// destination of the source's size: about three quarters of its pixels.
// pixman draws the same map with a projective transform
// (PIXMAN_FILTER_NEAREST and BILINEAR), computing every pixel of the
// destination.
//
// Both sides of the rotation write about as many pixels as the source has:
// ours the rotated rectangle inside a destination that holds all of it,
// pixman a destination of the source's size whose every pixel it computes
// (the corners beyond the turned source come out transparent).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/cpu.h"
#include "warp/warp_quad.h"

#if !defined(_WIN32)
#include <pixman.h>
#endif

namespace {

constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

// The source sizes, by width.
struct Size {
  int width, height;
};
Size SourceSize(const benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  return {w, w == 1920 ? 1080 : w == 3840 ? 2160 : w};
}
// Every benchmark at every size.
#define IU_WARP_SIZES(b) BENCHMARK(b)->Unit(benchmark::kMicrosecond)->Arg(256)->Arg(1024)->Arg(1920)->Arg(3840)

// A smooth opaque picture with a transparent disc, so that the filter meets
// transparent samples along the disc's edge.
std::vector<std::uint8_t> MakePicture(Size size) {
  const int width = size.width, height = size.height;
  const int radius = height * 200 / 1080;
  std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* q = &p[(static_cast<std::size_t>(y) * width + x) * 4];
      const int dx = x - width / 2, dy = y - height / 2;
      const bool hole = dx * dx + dy * dy < radius * radius;
      q[0] = static_cast<std::uint8_t>(x * 255 / width);
      q[1] = static_cast<std::uint8_t>(y * 255 / height);
      q[2] = static_cast<std::uint8_t>((x + y) & 255);
      q[3] = hole ? 0 : 255;
    }
  }
  return p;
}

BITMAPINFOHEADER Header(LONG width, LONG height) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  return h;
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> src = MakePicture(SourceSize(state));
  std::vector<std::uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
IU_WARP_SIZES(BM_Memcpy);

// The rotated rectangle's corners (pixel indices of the source's corners
// turned about its centre), in a destination just large enough to hold it.
struct Placement {
  LONG width, height;
  POINT points[4];
};

Placement Rotated(Size size) {
  const double width = size.width, height = size.height;
  const double c = std::cos(kAngle), s = std::sin(kAngle);
  Placement p;
  p.width = static_cast<LONG>(std::ceil((width - 1) * c + (height - 1) * s)) + 1;
  p.height = static_cast<LONG>(std::ceil((width - 1) * s + (height - 1) * c)) + 1;
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  const double corners[4][2] = {{0, 0}, {width - 1.0, 0}, {0, height - 1.0}, {width - 1.0, height - 1.0}};
  for (int i = 0; i < 4; ++i) {
    const double x = corners[i][0] - cx, y = corners[i][1] - cy;
    p.points[i].x = static_cast<LONG>(std::lround(x * c - y * s + (p.width - 1) / 2.0));
    p.points[i].y = static_cast<LONG>(std::lround(x * s + y * c + (p.height - 1) / 2.0));
  }
  return p;
}

void RunWarp(benchmark::State& state, iu::warp::WarpFilter filter, iu::cpu::Level cap = iu::cpu::Level::kAVX2) {
  const iu::cpu::Level old = iu::cpu::SetCapForTesting(cap);
  const Size size = SourceSize(state);
  const int width = size.width, height = size.height;
  const std::vector<std::uint8_t> src = MakePicture(size);
  const BITMAPINFOHEADER srcHeader = Header(width, height);
  const Placement p = Rotated(size);
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(p.width) * p.height * 4);
  const BITMAPINFOHEADER dstHeader = Header(p.width, p.height);
  auto warp = [&] {
    return iu::warp::WarpQuad(dst.data(), &dstHeader, p.points, 4, src.data(), &srcHeader, 0, 0, width, height, filter,
                              0x00FF00FF, 0x00FF00FF);
  };
  if (warp() != S_OK) {
    std::fprintf(stderr, "WarpQuad failed\n");
    std::abort();
  }
  for (auto _ : state) {
    warp();
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  iu::cpu::SetCapForTesting(old);
}

void BM_WarpNearest(benchmark::State& state) {
  RunWarp(state, iu::warp::WarpFilter::kNearest);
}
void BM_WarpBilinear(benchmark::State& state) {
  RunWarp(state, iu::warp::WarpFilter::kBilinear);
}
void BM_WarpBilinearKeyed(benchmark::State& state) {
  RunWarp(state, iu::warp::WarpFilter::kBilinearKeyed);
}
// The SSE2 kernels: the 32-bit DLL's on a processor without AVX2.
void BM_WarpNearestSSE2(benchmark::State& state) {
  RunWarp(state, iu::warp::WarpFilter::kNearest, iu::cpu::Level::kSSE2);
}
void BM_WarpBilinearSSE2(benchmark::State& state) {
  RunWarp(state, iu::warp::WarpFilter::kBilinear, iu::cpu::Level::kSSE2);
}
// The floor trapezoid in a top-down destination of the source's size
// (memory rows are rows from the top, as for pixman): the top edge the
// middle half of the width.
struct Floor {
  double x[4], y[4];
};
Floor FloorOf(Size s) {
  const double w = s.width, h = s.height;
  return {{w / 4, w * 3 / 4 - 1, 0, w - 1}, {0, 0, h - 1, h - 1}};
}

void RunPerspective(benchmark::State& state, iu::warp::WarpFilter filter, iu::cpu::Level cap = iu::cpu::Level::kAVX2) {
  const iu::cpu::Level old = iu::cpu::SetCapForTesting(cap);
  const Size size = SourceSize(state);
  const int width = size.width, height = size.height;
  const Floor f = FloorOf(size);
  POINT kFloor[4];
  for (int i = 0; i < 4; ++i) kFloor[i] = {static_cast<LONG>(f.x[i]), static_cast<LONG>(f.y[i])};
  const std::vector<std::uint8_t> src = MakePicture(size);
  const BITMAPINFOHEADER srcHeader = Header(width, -height), dstHeader = Header(width, -height);
  std::vector<std::uint8_t> dst(src.size());
  auto warp = [&] {
    return iu::warp::WarpQuadPerspective(dst.data(), &dstHeader, kFloor, 4, src.data(), &srcHeader, 0, 0, width, height,
                                         filter);
  };
  if (warp() != S_OK) {
    std::fprintf(stderr, "WarpQuadPerspective failed\n");
    std::abort();
  }
  for (auto _ : state) {
    warp();
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  iu::cpu::SetCapForTesting(old);
}

void BM_PerspectiveNearest(benchmark::State& state) {
  RunPerspective(state, iu::warp::WarpFilter::kNearest);
}
void BM_PerspectiveBilinear(benchmark::State& state) {
  RunPerspective(state, iu::warp::WarpFilter::kBilinear);
}
void BM_PerspectiveNearestScalar(benchmark::State& state) {
  RunPerspective(state, iu::warp::WarpFilter::kNearest, iu::cpu::Level::kScalar);
}
void BM_PerspectiveBilinearScalar(benchmark::State& state) {
  RunPerspective(state, iu::warp::WarpFilter::kBilinear, iu::cpu::Level::kScalar);
}
IU_WARP_SIZES(BM_PerspectiveNearest);
IU_WARP_SIZES(BM_PerspectiveBilinear);
IU_WARP_SIZES(BM_PerspectiveNearestScalar);
IU_WARP_SIZES(BM_PerspectiveBilinearScalar);

IU_WARP_SIZES(BM_WarpNearest);
IU_WARP_SIZES(BM_WarpBilinear);
IU_WARP_SIZES(BM_WarpBilinearKeyed);
IU_WARP_SIZES(BM_WarpNearestSSE2);
IU_WARP_SIZES(BM_WarpBilinearSSE2);

#if !defined(_WIN32)
void RunPixman(benchmark::State& state, pixman_filter_t filter) {
  const Size size = SourceSize(state);
  const int width = size.width, height = size.height;
  std::vector<std::uint8_t> src = MakePicture(size);
  std::vector<std::uint8_t> dst(src.size());
  pixman_image_t* s =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, reinterpret_cast<std::uint32_t*>(src.data()), width * 4);
  pixman_image_t* d =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, reinterpret_cast<std::uint32_t*>(dst.data()), width * 4);
  // Destination to source: turn back by the angle about the centre.
  const double c = std::cos(kAngle), sn = std::sin(kAngle);
  const double cx = width / 2.0, cy = height / 2.0;
  pixman_f_transform f;
  f.m[0][0] = c, f.m[0][1] = sn, f.m[0][2] = cx - c * cx - sn * cy;
  f.m[1][0] = -sn, f.m[1][1] = c, f.m[1][2] = cy + sn * cx - c * cy;
  f.m[2][0] = 0, f.m[2][1] = 0, f.m[2][2] = 1;
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, filter, nullptr, 0);
  pixman_image_set_repeat(s, PIXMAN_REPEAT_NONE);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
}

// The homography taking destination positions to source positions for the
// floor trapezoid, solved from its four corners (Gaussian elimination).
pixman_f_transform FloorTransform(Size size) {
  const double width = size.width, height = size.height;
  const Floor f = FloorOf(size);
  const double* x = f.x;
  const double* y = f.y;
  const double u[4] = {0, width - 1.0, 0, width - 1.0}, v[4] = {0, 0, height - 1.0, height - 1.0};
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double eu[9] = {x[i], y[i], 1, 0, 0, 0, -x[i] * u[i], -y[i] * u[i], u[i]};
    const double ev[9] = {0, 0, 0, x[i], y[i], 1, -x[i] * v[i], -y[i] * v[i], v[i]};
    for (int k = 0; k < 9; ++k) a[2 * i][k] = eu[k], a[2 * i + 1][k] = ev[k];
  }
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    for (int k = 0; k < 9; ++k) std::swap(a[c][k], a[pivot][k]);
    for (int r = 0; r < 8; ++r)
      if (r != c) {
        const double f = a[r][c] / a[c][c];
        for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
      }
  }
  pixman_f_transform t;
  for (int i = 0; i < 8; ++i) t.m[i / 3][i % 3] = a[i][8] / a[i][i];
  t.m[2][2] = 1;
  return t;
}

void RunPixmanPerspective(benchmark::State& state, pixman_filter_t filter) {
  const Size size = SourceSize(state);
  const int width = size.width, height = size.height;
  std::vector<std::uint8_t> src = MakePicture(size);
  std::vector<std::uint8_t> dst(src.size());
  pixman_image_t* s =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, reinterpret_cast<std::uint32_t*>(src.data()), width * 4);
  pixman_image_t* d =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, reinterpret_cast<std::uint32_t*>(dst.data()), width * 4);
  const pixman_f_transform f = FloorTransform(size);
  pixman_transform t;
  if (!pixman_transform_from_pixman_f_transform(&t, &f)) {
    std::fprintf(stderr, "pixman transform out of range\n");
    std::abort();
  }
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, filter, nullptr, 0);
  pixman_image_set_repeat(s, PIXMAN_REPEAT_NONE);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
}

void BM_PixmanPerspectiveNearest(benchmark::State& state) {
  RunPixmanPerspective(state, PIXMAN_FILTER_NEAREST);
}
void BM_PixmanPerspectiveBilinear(benchmark::State& state) {
  RunPixmanPerspective(state, PIXMAN_FILTER_BILINEAR);
}
IU_WARP_SIZES(BM_PixmanPerspectiveNearest);
IU_WARP_SIZES(BM_PixmanPerspectiveBilinear);

void BM_PixmanNearest(benchmark::State& state) {
  RunPixman(state, PIXMAN_FILTER_NEAREST);
}
void BM_PixmanBilinear(benchmark::State& state) {
  RunPixman(state, PIXMAN_FILTER_BILINEAR);
}
IU_WARP_SIZES(BM_PixmanNearest);
IU_WARP_SIZES(BM_PixmanBilinear);
#endif

}  // namespace
