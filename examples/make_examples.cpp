// Draws the bundled example images and saves them through the component:
//   photo.png  640x400, a photo-like landscape of smooth gradients
//   logo.png   240x160, a badge on a magenta (#FF00FF) key background
//
// Usage: make_examples OUTDIR
// Everything is computed from the pixel position alone, so the images are
// the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "component.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Small deterministic grain: a hash of the position, -1 ... 1.
double Grain(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 32767.5 - 1.0;
}

void Put(DibImage* image, int x, int y, Rgb c, int alpha = 255) {
  const LONG height = image->info.bmiHeader.biHeight;  // positive: bottom-up
  auto* p = static_cast<std::uint8_t*>(image->bits) + static_cast<std::size_t>(height - 1 - y) * image->stride +
            static_cast<std::size_t>(x) * 4;
  const auto channel = [](double v) {
    const long n = std::lround(v);
    return static_cast<std::uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
  };
  p[0] = channel(c.b);
  p[1] = channel(c.g);
  p[2] = channel(c.r);
  p[3] = static_cast<std::uint8_t>(alpha);
}

// Height of a mountain ridge at column x, in rows from the top.
double Ridge(double x, double base, double amplitude, double seed) {
  return base - amplitude * (0.55 * std::sin(x * 0.011 + seed) + 0.30 * std::sin(x * 0.027 + seed * 2.1) +
                             0.15 * std::sin(x * 0.061 + seed * 3.7));
}

void DrawPhoto(DibImage* image, int width, int height) {
  const double horizon = height * 0.62;
  const double sunX = width * 0.70, sunY = height * 0.30, sunR = height * 0.075;
  const Rgb skyTop{28, 56, 120}, skyLow{250, 176, 120}, sun{255, 236, 180};
  const Rgb farHills{96, 92, 140}, nearHills{44, 60, 78}, water{30, 64, 104}, shore{52, 44, 36};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb c;
      const double farRidge = Ridge(x, horizon - 30, 40, 1.3);
      const double nearRidge = Ridge(x, horizon - 6, 22, 4.1);
      if (y < horizon) {
        // Sky with a glow around the sun, then the two ridges in front of it.
        c = Mix(skyTop, skyLow, std::pow(y / horizon, 1.6));
        const double d = std::hypot(x - sunX, y - sunY);
        c = Mix(c, sun, d < sunR ? 1.0 : 0.55 * std::exp(-(d - sunR) / (height * 0.12)));
        if (y > farRidge) c = Mix(farHills, skyLow, 0.35 - 0.25 * (y - farRidge) / 60.0);
        if (y > nearRidge) c = Mix(nearHills, farHills, 0.3 * (horizon - y) / 30.0);
      } else {
        // Water mirrors the sky, darker and rippled, down to a dark shore.
        const double mirrorY = 2 * horizon - y + 3 * std::sin(x * 0.09 + y * 0.45);
        c = Mix(skyTop, skyLow, std::pow(std::max(0.0, mirrorY) / horizon, 1.6));
        const double d = std::hypot((x - sunX) * 2.5, mirrorY - sunY);
        c = Mix(c, sun, 0.5 * std::exp(-d / (height * 0.10)));
        c = Mix(c, water, 0.45 + 0.4 * (y - horizon) / (height - horizon));
        const double shoreLine = height - 28 + 10 * std::sin(x * 0.02 + 0.7);
        if (y > shoreLine) c = Mix(shore, nearHills, 0.4 * (height - y) / 38.0);
      }
      const double g = 5.0 * Grain(x, y);
      Put(image, x, y, {c.r + g, c.g + g, c.b + g});
    }
  }
}

void DrawLogo(DibImage* image, int width, int height) {
  const Rgb key{255, 0, 255}, badge{22, 78, 96}, rim{240, 192, 64}, light{250, 250, 240};
  const double cx = width / 2.0, cy = height / 2.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Rounded rectangle inset by 8 pixels with corners of radius 28.
      const double rx = std::max(std::abs(px - cx) - (width / 2.0 - 8 - 28), 0.0);
      const double ry = std::max(std::abs(py - cy) - (height / 2.0 - 8 - 28), 0.0);
      const double corner = std::hypot(rx, ry);
      Rgb c = key;
      if (corner <= 28) c = corner > 22 ? rim : badge;
      // A ring and a wedge in the middle: hard edges, so the key stays exact.
      const double d = std::hypot(px - cx, py - cy);
      if (d <= 44 && d >= 30) c = light;
      const double angle = std::atan2(py - cy, px - cx);
      if (d < 30 && std::abs(angle + kPi / 4) < 0.5) c = rim;
      if (d < 12) c = light;
      Put(image, x, y, c);
    }
  }
}

bool Make(IImageUtility* utility, const std::string& path, int width, int height, void (*draw)(DibImage*, int, int)) {
  DibImage* image = utility->CreateImage(width, height, 32);
  if (!image) {
    std::fprintf(stderr, "make_examples: CreateImage(%d, %d, 32) returned no image\n", width, height);
    return false;
  }
  draw(image, width, height);
  imageutil::WString wide;
  imageutil::Utf8ToUtf16(path, &wide);
  const HRESULT hr = utility->SaveImageFile(wide.c_str(), image, IU_FILE_FORMAT_PNG, IU_QUALITY_BEST);
  utility->DestroyImage(image);
  if (FAILED(hr)) {
    std::fprintf(stderr, "make_examples: SaveImageFile('%s') returned %s\n", path.c_str(),
                 imageutil::ResultName(hr).c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples OUTDIR\n");
    return 2;
  }
  imageutil::Component component;
  std::string error;
  if (!component.Open(&error)) {
    std::fprintf(stderr, "make_examples: %s\n", error.c_str());
    return 1;
  }
  const std::string folder = argv[1];
  const bool ok = Make(component.utility(), folder + "/photo.png", 640, 400, DrawPhoto) &&
                  Make(component.utility(), folder + "/logo.png", 240, 160, DrawLogo);
  return ok ? 0 : 1;
}
