#include "automation/decimal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <system_error>

#include "automation/error.h"
#include "automation/numeric_text.h"
#include "automation/wide_uint.h"

namespace kora::automation {
namespace {

using detail::u128;
using detail::WideUint;

constexpr u128 kMax96 = Decimal::kMaxMagnitude;

constexpr u128 pow10u128(int n) {
  u128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

struct Pow10Table {
  u128 v[39];
  constexpr Pow10Table() : v() {
    for (int i = 0; i < 39; ++i) v[i] = pow10u128(i);
  }
};
constexpr Pow10Table kPow10;

/// Round-half-even decision for a kept value whose last dropped digit is
/// `digit` and whose earlier dropped digits are non-zero when `sticky`.
bool roundsUp(unsigned digit, bool sticky, bool keptOdd) {
  return digit > 5 || (digit == 5 && (sticky || keptOdd));
}

/// An exact result (`mag` at `scale`, possibly wider than 96 bits or with a
/// scale above 28) brought into the Decimal range: the scale is reduced with
/// round-half-even until the magnitude fits in 96 bits and the scale is at
/// most 28. Overflow (6) when even scale 0 does not fit.
Decimal normalize(WideUint mag, int scale, bool negative) {
  unsigned digit = 0;
  bool sticky = false;
  bool dropped = false;
  for (;;) {
    while (scale > Decimal::kMaxScale || !mag.fits96()) {
      if (scale <= 0) throw Error::overflow();
      sticky = sticky || digit != 0;
      digit = static_cast<unsigned>(mag.divSmall(10));
      --scale;
      dropped = true;
    }
    if (!dropped || !roundsUp(digit, sticky, mag.odd())) break;
    WideUint up = mag;
    up.addSmall(1);
    if (up.fits96()) {
      mag = up;
      break;
    }
    // Rounding up carried past 96 bits: drop one more digit of the exact value.
    if (scale <= 0) throw Error::overflow();
    sticky = sticky || digit != 0;
    digit = static_cast<unsigned>(mag.divSmall(10));
    --scale;
  }
  return Decimal(mag.low128(), static_cast<uint8_t>(scale), negative && !mag.isZero());
}

/// Magnitude of `d` scaled up by 10^by, exactly.
WideUint scaledUp(const Decimal& d, int by) {
  if (by <= 38) {
    const u128 p = kPow10.v[by];
    // magnitude < 2^96; a power of ten below 2^32 keeps the product in 128 bits.
    if (by <= 9) return WideUint::from(d.magnitude() * p);
    return WideUint::mul(d.magnitude(), p);
  }
  WideUint w = WideUint::from(d.magnitude());
  w.mulPow10(by);
  return w;
}

Decimal addSigned(const Decimal& a, const Decimal& b, bool negateB) {
  const bool bNegative = negateB ? !b.negative() : b.negative();
  if (b.isZero()) return a;
  if (a.isZero()) return Decimal(b.magnitude(), b.scale(), bNegative);
  const int scale = std::max(a.scale(), b.scale());
  const int upA = scale - a.scale(), upB = scale - b.scale();
  // Fast path: the same scale, or magnitudes below 2^64 at most nine places
  // apart, whose scaled values stay below 2^94: the sum is exact in 128 bits.
  if ((upA == 0 && upB == 0) || ((a.magnitude() >> 64) == 0 && (b.magnitude() >> 64) == 0 && upA <= 9 && upB <= 9)) {
    const u128 ma = a.magnitude() * kPow10.v[upA], mb = b.magnitude() * kPow10.v[upB];
    const auto s = static_cast<uint8_t>(scale);
    if (a.negative() == bNegative) {
      const u128 sum = ma + mb;  // < 2^97
      if (sum <= kMax96) return Decimal(sum, s, a.negative());
      return normalize(WideUint::from(sum), scale, a.negative());
    }
    if (ma == mb) return upA == 0 && upB == 0 ? Decimal(0, s, false) : Decimal();
    if (ma > mb) return Decimal(ma - mb, s, a.negative());
    return Decimal(mb - ma, s, bNegative);
  }
  const WideUint wa = scaledUp(a, scale - a.scale());
  const WideUint wb = scaledUp(b, scale - b.scale());
  if (a.negative() == bNegative) return normalize(wa + wb, scale, a.negative());
  const int c = compare(wa, wb);
  if (c == 0) return Decimal();
  if (c > 0) return normalize(wa - wb, scale, a.negative());
  return normalize(wb - wa, scale, bNegative);
}

/// `value` rounded to 15 significant digits in exact integer arithmetic,
/// for 1e-8 <= |value| < 1e15 (nullopt outside): with |value| = f / 2^k and
/// 10^d <= |value| < 10^(d+1), N = f * 10^(14-d) / 2^k rounded half even.
/// Every product stays below 2^127 in this range.
std::optional<Decimal> fifteenDigits(double value) {
  const double a = std::fabs(value);
  if (!(a >= 1e-8 && a < 1e15)) return std::nullopt;
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t f = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  const int k = 1075 - biased;  // a = f / 2^k, 3 <= k <= 79 here
  // floor(log10(2^e)) for the binary exponent e; the decimal exponent d is
  // that or one more, which an exact comparison with 10^(d+1) settles.
  int d = ((biased - 1023) * 78913) >> 18;
  const int next = d + 1;
  const bool atLeastNext = next >= 0 ? u128(f) >= (kPow10.v[next] << k)
                                     : u128(f) * kPow10.v[-next] >= (u128(1) << k);
  if (atLeastNext) d = next;
  const int s = 14 - d;  // 0 <= s <= 22
  const u128 p = u128(f) * kPow10.v[s];
  u128 n = p >> k;
  const u128 rest = p - (n << k);
  const u128 half = u128(1) << (k - 1);
  if (rest > half || (rest == half && (n & 1))) ++n;
  int scale = s;
  if (n == kPow10.v[15]) {  // rounded up to the next power of ten
    if (s == 0) return std::nullopt;
    n = kPow10.v[14];
    --scale;
  }
  uint64_t m = static_cast<uint64_t>(n);  // < 10^15: strip zeros in 64 bits
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  return Decimal(m, static_cast<uint8_t>(scale), value < 0);
}

/// Nearest Decimal to `value` with `digits` significant digits.
Decimal fromBinary(double value, int digits) {
  // The range is checked on the rounded digits (normalize): the Double
  // nearest the largest Decimal is 2^96 itself, and its 15 digits fit.
  if (!std::isfinite(value) || std::fabs(value) >= 1e29) throw Error::overflow();
  if (value == 0) return Decimal();
  char buf[64];
  if (digits == 15) {
    if (auto fast = fifteenDigits(value)) return *fast;
  }
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  const char* p = buf;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  uint64_t mantissa = 0;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent);
  // value = mantissa * 10^(exponent - (digits - 1))
  int scale = (digits - 1) - exponent;
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  if (scale >= 0) {
    if (scale <= Decimal::kMaxScale) return Decimal(mantissa, static_cast<uint8_t>(scale), negative);
    return normalize(WideUint::from(mantissa), scale, negative);
  }
  WideUint w = WideUint::from(mantissa);
  w.mulPow10(-scale);
  return normalize(w, 0, negative);
}

}  // namespace

Decimal::Decimal(Magnitude magnitude, uint8_t scale, bool negative)
    : magnitude_(magnitude), scale_(scale), negative_(negative) {
  if (magnitude > kMaxMagnitude || scale > kMaxScale) throw Error::overflow();
}

Decimal Decimal::fromInt64(int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return Decimal(magnitude, 0, negative);
}

Decimal Decimal::fromDouble(double value) { return fromBinary(value, 15); }

Decimal Decimal::fromSingle(float value) { return fromBinary(value, 7); }

std::optional<Decimal> Decimal::parse(std::string_view text, char decimalSeparator) {
  detail::ScannedNumber s;
  if (!detail::scanNumber(text, decimalSeparator, s)) return std::nullopt;
  if (s.digitCount == 0) return Decimal();
  // Zeros that end the fraction add nothing: "1.50" is the same Decimal as
  // "1.5", scale included.
  if (!s.nonZeroBeyond) {
    s.digitCount = std::min(s.digitCount, detail::ScannedNumber::kKeptDigits);
    while (s.digitCount > std::max(s.pointPos, 1) && s.digits[s.digitCount - 1] == '0') --s.digitCount;
  }
  // value = 0.d1 d2 ... dn * 10^pointPos; more than 29 integer digits never fits.
  if (s.pointPos > 29) throw Error::overflow();
  // Keep as many digits as scale 28 and 29 digits of magnitude allow.
  int keep = std::min({s.digitCount, s.pointPos + static_cast<int>(kMaxScale), 29});
  auto digitAt = [&](int i) -> unsigned {
    return i < detail::ScannedNumber::kKeptDigits ? static_cast<unsigned>(s.digits[i] - '0') : 0;
  };
  auto nonZeroFrom = [&](int from) {
    for (int i = from; i < std::min(s.digitCount, detail::ScannedNumber::kKeptDigits); ++i) {
      if (s.digits[i] != '0') return true;
    }
    return s.nonZeroBeyond;
  };
  for (;;) {
    if (keep < 0) return Decimal();
    u128 mag = 0;
    for (int i = 0; i < keep; ++i) mag = mag * 10 + digitAt(i);
    if (keep < s.digitCount && roundsUp(digitAt(keep), nonZeroFrom(keep + 1), mag & 1)) ++mag;
    // scale = digits kept after the point
    int scale = keep - s.pointPos;
    if (scale < 0) {
      // All digits kept, the number is an integer with -scale trailing zeros.
      WideUint w = WideUint::from(mag);
      w.mulPow10(-scale);
      if (!w.fits96()) throw Error::overflow();
      return Decimal(w.low128(), 0, s.negative && !w.isZero());
    }
    if (mag <= kMax96) return Decimal(mag, static_cast<uint8_t>(scale), s.negative && mag != 0);
    if (scale == 0) throw Error::overflow();
    --keep;
  }
}

double Decimal::toDouble() const {
  double result;
  if (magnitude_ < (Magnitude(1) << 53) && scale_ <= 22) {
    // Both operands exact: the quotient is correctly rounded.
    static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    result = static_cast<double>(static_cast<uint64_t>(magnitude_)) / kPow[scale_];
  } else {
    // The magnitude's text, without the sign, which is applied once below.
    const std::string text = Decimal(magnitude_, scale_, false).toString('.');
    std::from_chars(text.data(), text.data() + text.size(), result);
  }
  return negative_ ? -result : result;
}

float Decimal::toSingle() const {
  if (magnitude_ == 0) return 0.0f;
  if (magnitude_ < (Magnitude(1) << 24) && scale_ <= 10) {
    // Both operands exact in a float (5^10 < 2^24): the quotient is
    // correctly rounded, as reading the text would give.
    static constexpr float kPow[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const float result = static_cast<float>(static_cast<uint32_t>(magnitude_)) / kPow[scale_];
    return negative_ ? -result : result;
  }
  const std::string text = toString('.');
  float result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

int64_t Decimal::toInt64(int64_t min, int64_t max) const {
  const Decimal r = rounded(0);
  if (r.magnitude_ > (Magnitude(1) << 63)) throw Error::overflow();
  const uint64_t m = static_cast<uint64_t>(r.magnitude_);
  int64_t value;
  if (r.negative_) {
    value = m == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(m);
  } else {
    if (m > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw Error::overflow();
    value = static_cast<int64_t>(m);
  }
  if (value < min || value > max) throw Error::overflow();
  return value;
}

Decimal Decimal::rounded(uint8_t scale) const {
  if (scale_ <= scale) return *this;
  const int drop = scale_ - scale;
  const u128 p = kPow10.v[drop];
  u128 q = magnitude_ / p;
  const u128 rem = magnitude_ % p;
  const u128 half = p / 2;
  if (rem > half || (rem == half && (q & 1))) ++q;
  return Decimal(q, scale, negative_ && q != 0);
}

Decimal Decimal::roundedHalfAway(uint8_t scale) const {
  if (scale_ <= scale) return *this;
  const u128 p = kPow10.v[scale_ - scale];
  u128 q = magnitude_ / p;
  if (magnitude_ % p >= p / 2) ++q;
  return Decimal(q, scale, negative_ && q != 0);
}

Decimal Decimal::trimmed() const {
  Decimal r = *this;
  while (r.scale_ > 0 && r.magnitude_ % 10 == 0) {
    r.magnitude_ /= 10;
    --r.scale_;
  }
  return r;
}

std::string Decimal::toString(char decimalSeparator) const {
  // Digits of the magnitude, least significant first.
  char digits[40];
  int n = 0;
  Magnitude m = magnitude_;
  while ((m >> 64) != 0) {  // 128-bit divisions only for the high digits
    digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  }
  uint64_t low = static_cast<uint64_t>(m);
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(low % 10));
    low /= 10;
  } while (low != 0);
  if (magnitude_ == 0) return "0";
  // Trailing zeros of the fraction are not printed.
  int scale = scale_;
  int skip = 0;
  while (skip < scale && digits[skip] == '0') ++skip;
  scale -= skip;
  std::string out;
  out.reserve(static_cast<size_t>(n + 4));
  if (negative_) out.push_back('-');
  if (n - skip <= scale) {
    out.push_back('0');
    out.push_back(decimalSeparator);
    out.append(static_cast<size_t>(scale - (n - skip)), '0');
    for (int i = n - 1; i >= skip; --i) out.push_back(digits[i]);
    return out;
  }
  for (int i = n - 1; i >= skip; --i) {
    out.push_back(digits[i]);
    if (i - skip == scale && scale > 0) out.push_back(decimalSeparator);
  }
  return out;
}

Decimal Decimal::operator-() const { return Decimal(magnitude_, scale_, !negative_ && magnitude_ != 0); }

Decimal operator+(const Decimal& a, const Decimal& b) { return addSigned(a, b, false); }

Decimal operator-(const Decimal& a, const Decimal& b) { return addSigned(a, b, true); }

Decimal operator*(const Decimal& a, const Decimal& b) {
  const bool negative = a.negative() != b.negative();
  const int scale = a.scale() + b.scale();
  if (a.isZero() || b.isZero()) return Decimal(0, static_cast<uint8_t>(std::min(scale, 28)), false);
  const u128 ma = a.magnitude(), mb = b.magnitude();
  // Fast path: both below 2^64, product within 128 bits.
  if ((ma >> 64) == 0 && (mb >> 64) == 0) {
    const u128 p = ma * mb;
    if (p <= kMax96 && scale <= Decimal::kMaxScale) return Decimal(p, static_cast<uint8_t>(scale), negative);
    return normalize(WideUint::from(p), scale, negative);
  }
  return normalize(WideUint::mul(ma, mb), scale, negative);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  const bool az = a.isZero(), bz = b.isZero();
  if (az && bz) return std::strong_ordering::equal;
  const bool an = a.negative() && !az, bn = b.negative() && !bz;
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  int c;
  if (a.scale() == b.scale()) {
    c = a.magnitude() < b.magnitude() ? -1 : (a.magnitude() > b.magnitude() ? 1 : 0);
  } else {
    const int scale = std::max(a.scale(), b.scale());
    c = compare(scaledUp(a, scale - a.scale()), scaledUp(b, scale - b.scale()));
  }
  if (an) c = -c;
  return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

void PrintTo(const Decimal& d, std::ostream* os) {
  *os << d.toString('.') << " (scale " << static_cast<int>(d.scale()) << ")";
}

}  // namespace kora::automation
