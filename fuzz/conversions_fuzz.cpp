// Fuzz target for the Decimal and text conversions. The input is one or two
// texts separated by a line break; each that CDec accepts is checked against
// an oracle that needs no second implementation:
//  - CDbl(CDec(text)) is the Double nearest the Decimal (the C library's
//    correctly rounded strtod of its digits) and has its sign;
//  - CDbl(text) is the Double nearest the text itself (for texts of up to 40
//    characters);
//  - CDec(CDbl(d)) is d rounded to 15 significant digits (either neighbour
//    when d lies within a Double's precision of the halfway point);
//  - CDec(CStr(d)) gives d back;
//  - between the two texts, order is kept by CDbl and by the comparisons.
// Any failure prints what differs and aborts.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "automation/conversions.h"
#include "automation/decimal.h"
#include "automation/error.h"

namespace {

using kora::automation::CDbl;
using kora::automation::CDec;
using kora::automation::CStr;
using kora::automation::Decimal;
using kora::automation::Error;
using kora::automation::Variant;

[[noreturn]] void fail(const std::string& what, std::string_view input) {
  std::fprintf(stderr, "conversion oracle failed: %s\ninput: \"%.*s\"\n", what.c_str(), static_cast<int>(input.size()),
               input.data());
  std::abort();
}

std::string text(const Decimal& d) { return d.toString('.'); }

std::optional<Decimal> decimalOf(const std::string& input) {
  try {
    return CDec(Variant(input));
  } catch (const Error& e) {
    if (e.number() != 13 && e.number() != 6) fail("CDec raised " + std::to_string(e.number()), input);
    return std::nullopt;
  }
}

Decimal::Magnitude pow10(int n) {
  Decimal::Magnitude p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

int digitCount(Decimal::Magnitude m) {
  int n = 0;
  for (; m != 0; m /= 10) ++n;
  return n;
}

// |d| rounded to 15 significant digits, half to even; `other` receives the
// neighbour on the other side and `nearTie` whether |d| lies so close to the
// halfway point that a Double's own rounding may pick either.
Decimal roundedTo15(const Decimal& d, Decimal& other, bool& nearTie) {
  const Decimal a(d.magnitude(), d.scale(), false);
  nearTie = false;
  const int drop = digitCount(a.magnitude()) - 15;
  if (drop <= 0) {
    other = a;
    return a;
  }
  const int e = drop - a.scale();  // power of ten of one unit in the 15th digit
  const Decimal unit = e >= 0 ? Decimal(pow10(e), 0, false) : Decimal(1, static_cast<uint8_t>(-e), false);
  const Decimal::Magnitude q = a.magnitude() / pow10(drop);
  const Decimal lo = e >= 0 ? Decimal(q * pow10(e), 0, false) : Decimal(q, static_cast<uint8_t>(-e), false);
  Decimal hi, mid;
  try {
    hi = lo + unit;
    mid = lo + unit * Decimal(5, 1, false);
  } catch (const Error&) {
    // Past the largest Decimal, whose next digits are below half a unit.
    other = lo;
    return lo;
  }
  const Decimal nearest = a < mid ? lo : (mid < a ? hi : ((q & 1) == 0 ? lo : hi));
  other = nearest == lo ? hi : lo;
  const Decimal gap = a < mid ? mid - a : a - mid;
  nearTie = !(a * Decimal(3, 16, false) < gap);  // 3e-16 > 2^-52: a Double's relative precision
  return nearest;
}

void checkOne(const Decimal& d, const std::string& input) {
  const double x = CDbl(Variant(d));
  const double nearest = std::strtod(text(d).c_str(), nullptr);
  if (x != nearest) fail("CDbl(" + text(d) + ") is not the nearest Double", input);
  if (!d.isZero() && (x < 0) != d.negative()) fail("CDbl(" + text(d) + ") lost the sign", input);

  if (input.size() <= 40) {
    const double direct = CDbl(Variant(input));
    if (direct != std::strtod(input.c_str(), nullptr)) fail("CDbl(text) is not the Double nearest the text", input);
  }

  Decimal other;
  bool nearTie = false;
  const Decimal magnitude = roundedTo15(d, other, nearTie);
  const Decimal expected = d.negative() ? -magnitude : magnitude;
  const Decimal neighbour = d.negative() ? -other : other;
  Decimal back;
  try {
    back = CDec(Variant(x));
  } catch (const Error& e) {
    fail("CDec(CDbl(" + text(d) + ")) raised " + std::to_string(e.number()), input);
  }
  if (!(back == expected) && !(nearTie && back == neighbour))
    fail("CDec(CDbl(" + text(d) + ")) = " + text(back) + ", not " + text(expected), input);

  const Decimal again = CDec(Variant(CStr(Variant(d))));
  if (!(again == d)) fail("CDec(CStr(" + text(d) + ")) = " + text(again), input);
}

void checkOrder(const Decimal& a, const Decimal& b, std::string_view input) {
  const double x = CDbl(Variant(a)), y = CDbl(Variant(b));
  if (a < b && !(x <= y)) fail("CDbl reversed the order of " + text(a) + " and " + text(b), input);
  if (b < a && !(y <= x)) fail("CDbl reversed the order of " + text(b) + " and " + text(a), input);
  const bool less = kora::automation::lt(Variant(a), Variant(b)).boolean();
  if (less != (a < b)) fail("lt disagrees with the Decimal order of " + text(a) + " and " + text(b), input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string first(input.substr(0, split));
  const std::string second(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  const auto a = decimalOf(first);
  const auto b = split == std::string_view::npos ? std::nullopt : decimalOf(second);
  if (a) checkOne(*a, first);
  if (b) checkOne(*b, second);
  if (a && b) checkOrder(*a, *b, input);
  return 0;
}
