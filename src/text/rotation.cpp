// The rotation tables. sin and cos of the C library may differ in the last
// bit between platforms, and a truncated table entry can depend on that bit
// (65536 * sin of 900 tenths lies 2e-11 below 65536). The tables are therefore
// evaluated in double-double arithmetic (about 100 bits) with plain IEEE
// double operations only, which give the same bits everywhere.
#include <cmath>

#include "text/rasterizer.h"

namespace iu::text {
namespace {

// An unevaluated sum hi + lo with |lo| <= ulp(hi) / 2.
struct DoubleDouble {
  double hi;
  double lo;
};

DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Dekker's product: exact a * b as hi + lo, without fused multiply-add.
DoubleDouble TwoProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ta = kSplitter * a, tb = kSplitter * b;
  const double ah = ta - (ta - a), al = a - ah;
  const double bh = tb - (tb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s = QuickTwoSum(s.hi, s.lo + t.hi);
  return QuickTwoSum(s.hi, s.lo + t.lo);
}

DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = TwoProduct(a.hi, b.hi);
  return QuickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble Divide(DoubleDouble a, double b) {
  const double q1 = a.hi / b;
  const DoubleDouble p = TwoProduct(q1, b);
  const DoubleDouble r = Add(a, {-p.hi, -p.lo});
  return QuickTwoSum(q1, r.hi / b);
}

DoubleDouble Negate(DoubleDouble a) {
  return {-a.hi, -a.lo};
}

// sin and cos of x, |x| <= pi / 4, by their Taylor series.
void SinCosReduced(DoubleDouble x, DoubleDouble* sine, DoubleDouble* cosine) {
  const DoubleDouble x2 = Multiply(x, x);
  DoubleDouble term = x, s = x;
  for (int n = 1; n < 16; ++n) {
    term = Divide(Multiply(term, x2), -static_cast<double>((2 * n) * (2 * n + 1)));
    s = Add(s, term);
  }
  term = {1.0, 0.0};
  DoubleDouble c = term;
  for (int n = 1; n < 16; ++n) {
    term = Divide(Multiply(term, x2), -static_cast<double>((2 * n - 1) * (2 * n)));
    c = Add(c, term);
  }
  *sine = s;
  *cosine = c;
}

// sin and cos of a non-negative double r below 2 pi.
void SinCos(double r, DoubleDouble* sine, DoubleDouble* cosine) {
  static constexpr DoubleDouble kHalfPi{1.5707963267948966, 6.123233995736766e-17};
  const int quadrant = static_cast<int>(r / kHalfPi.hi + 0.5);
  const DoubleDouble x = Add({r, 0.0}, Multiply(Negate(kHalfPi), {static_cast<double>(quadrant), 0.0}));
  DoubleDouble s, c;
  SinCosReduced(x, &s, &c);
  switch (quadrant & 3) {
    case 0:
      *sine = s, *cosine = c;
      break;
    case 1:
      *sine = c, *cosine = Negate(s);
      break;
    case 2:
      *sine = Negate(s), *cosine = Negate(c);
      break;
    default:
      *sine = Negate(c), *cosine = s;
      break;
  }
}

// 65536 * v truncated toward zero (the scaling by a power of two is exact).
std::int32_t Fixed16Truncated(DoubleDouble v) {
  const double hi = v.hi * 65536.0, lo = v.lo * 65536.0;
  if (hi > 0 || (hi == 0 && lo >= 0)) {
    double f = std::floor(hi);
    if (f == hi && lo < 0) f -= 1;
    return static_cast<std::int32_t>(f);
  }
  double f = std::ceil(hi);
  if (f == hi && lo > 0) f += 1;
  return static_cast<std::int32_t>(f);
}

RotationTables BuildRotationTables() {
  RotationTables tables;
  for (int i = 0; i < kAngleSteps; ++i) {
    const double r = i * 0.0017453292222222223;  // 3.1415926 / 1800
    DoubleDouble s, c;
    SinCos(r, &s, &c);
    tables.sine[i] = Fixed16Truncated(s);
    tables.cosine[i] = Fixed16Truncated(c);
  }
  return tables;
}

}  // namespace

const RotationTables& Rotation() {
  static const RotationTables tables = BuildRotationTables();  // thread-safe first use
  return tables;
}

}  // namespace iu::text
