// A 1920x1080 source warped onto the same rectangle turned by 30 degrees,
// nearest and filtered, next to pixman drawing the same rotation with the
// equivalent affine transform (op SRC) and a memcpy of one frame, the unit
// the other timings are divided by (see ratios.py).
//
// The perspective warp draws the same source onto a trapezoid whose top edge
// is half as wide as its bottom (a picture laid on a floor), into a
// 1920x1080 destination: about three quarters of its pixels. pixman draws
// the same map with a projective transform (PIXMAN_FILTER_NEAREST and
// BILINEAR), computing every pixel of the destination.
//
// Both sides of the rotation write about 1920 x 1080 pixels: ours the rotated rectangle inside
// a destination that holds all of it, pixman a 1920x1080 destination whose
// every pixel it computes (the corners beyond the turned source come out
// transparent).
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

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

// A smooth opaque picture with a transparent disc, so that the filter meets
// transparent samples along the disc's edge.
std::vector<std::uint8_t> MakePicture() {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* q = &p[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      const int dx = x - kWidth / 2, dy = y - kHeight / 2;
      const bool hole = dx * dx + dy * dy < 200 * 200;
      q[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
      q[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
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
  const std::vector<std::uint8_t> src = MakePicture();
  std::vector<std::uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The rotated rectangle's corners (pixel indices of the source's corners
// turned about its centre), in a destination just large enough to hold it.
struct Placement {
  LONG width, height;
  POINT points[4];
};

Placement Rotated() {
  const double c = std::cos(kAngle), s = std::sin(kAngle);
  Placement p;
  p.width = static_cast<LONG>(std::ceil((kWidth - 1) * c + (kHeight - 1) * s)) + 1;
  p.height = static_cast<LONG>(std::ceil((kWidth - 1) * s + (kHeight - 1) * c)) + 1;
  const double cx = (kWidth - 1) / 2.0, cy = (kHeight - 1) / 2.0;
  const double corners[4][2] = {{0, 0}, {kWidth - 1.0, 0}, {0, kHeight - 1.0}, {kWidth - 1.0, kHeight - 1.0}};
  for (int i = 0; i < 4; ++i) {
    const double x = corners[i][0] - cx, y = corners[i][1] - cy;
    p.points[i].x = static_cast<LONG>(std::lround(x * c - y * s + (p.width - 1) / 2.0));
    p.points[i].y = static_cast<LONG>(std::lround(x * s + y * c + (p.height - 1) / 2.0));
  }
  return p;
}

void RunWarp(benchmark::State& state, iu::warp::WarpFilter filter, iu::cpu::Level cap = iu::cpu::Level::kAVX2) {
  const iu::cpu::Level old = iu::cpu::SetCapForTesting(cap);
  const std::vector<std::uint8_t> src = MakePicture();
  const BITMAPINFOHEADER srcHeader = Header(kWidth, kHeight);
  const Placement p = Rotated();
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(p.width) * p.height * 4);
  const BITMAPINFOHEADER dstHeader = Header(p.width, p.height);
  auto warp = [&] {
    return iu::warp::WarpQuad(dst.data(), &dstHeader, p.points, 4, src.data(), &srcHeader, 0, 0, kWidth, kHeight,
                              filter, 0x00FF00FF, 0x00FF00FF);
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
// The kernels the 32-bit DLL runs.
void BM_WarpNearestSSE2(benchmark::State& state) {
  RunWarp(state, iu::warp::WarpFilter::kNearest, iu::cpu::Level::kSSE2);
}
void BM_WarpBilinearSSE2(benchmark::State& state) {
  RunWarp(state, iu::warp::WarpFilter::kBilinear, iu::cpu::Level::kSSE2);
}
// The floor trapezoid in a top-down 1920x1080 destination (memory rows are
// rows from the top, as for pixman).
constexpr POINT kFloor[4] = {{480, 0}, {1439, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}};

void RunPerspective(benchmark::State& state, iu::warp::WarpFilter filter, iu::cpu::Level cap = iu::cpu::Level::kAVX2) {
  const iu::cpu::Level old = iu::cpu::SetCapForTesting(cap);
  const std::vector<std::uint8_t> src = MakePicture();
  const BITMAPINFOHEADER srcHeader = Header(kWidth, -kHeight), dstHeader = Header(kWidth, -kHeight);
  std::vector<std::uint8_t> dst(src.size());
  auto warp = [&] {
    return iu::warp::WarpQuadPerspective(dst.data(), &dstHeader, kFloor, 4, src.data(), &srcHeader, 0, 0, kWidth,
                                         kHeight, filter);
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
BENCHMARK(BM_PerspectiveNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerspectiveBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerspectiveNearestScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerspectiveBilinearScalar)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_WarpNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpBilinearKeyed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpNearestSSE2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpBilinearSSE2)->Unit(benchmark::kMillisecond);

#if !defined(_WIN32)
void RunPixman(benchmark::State& state, pixman_filter_t filter) {
  std::vector<std::uint8_t> src = MakePicture();
  std::vector<std::uint8_t> dst(src.size());
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                               reinterpret_cast<std::uint32_t*>(src.data()), kWidth * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                               reinterpret_cast<std::uint32_t*>(dst.data()), kWidth * 4);
  // Destination to source: turn back by the angle about the centre.
  const double c = std::cos(kAngle), sn = std::sin(kAngle);
  const double cx = kWidth / 2.0, cy = kHeight / 2.0;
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
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
}

// The homography taking destination positions to source positions for the
// floor trapezoid, solved from its four corners (Gaussian elimination).
pixman_f_transform FloorTransform() {
  const double x[4] = {480, 1439, 0, kWidth - 1.0}, y[4] = {0, 0, kHeight - 1.0, kHeight - 1.0};
  const double u[4] = {0, kWidth - 1.0, 0, kWidth - 1.0}, v[4] = {0, 0, kHeight - 1.0, kHeight - 1.0};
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
  std::vector<std::uint8_t> src = MakePicture();
  std::vector<std::uint8_t> dst(src.size());
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                               reinterpret_cast<std::uint32_t*>(src.data()), kWidth * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                               reinterpret_cast<std::uint32_t*>(dst.data()), kWidth * 4);
  const pixman_f_transform f = FloorTransform();
  pixman_transform t;
  if (!pixman_transform_from_pixman_f_transform(&t, &f)) {
    std::fprintf(stderr, "pixman transform out of range\n");
    std::abort();
  }
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, filter, nullptr, 0);
  pixman_image_set_repeat(s, PIXMAN_REPEAT_NONE);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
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
BENCHMARK(BM_PixmanPerspectiveNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanPerspectiveBilinear)->Unit(benchmark::kMillisecond);

void BM_PixmanNearest(benchmark::State& state) {
  RunPixman(state, PIXMAN_FILTER_NEAREST);
}
void BM_PixmanBilinear(benchmark::State& state) {
  RunPixman(state, PIXMAN_FILTER_BILINEAR);
}
BENCHMARK(BM_PixmanNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanBilinear)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
