/*
 * Works out when a failed document is retried: the first delay doubled once per failure after the
 * first, capped at the maximum, then cut by a jitter share that the company, document number and
 * failure count alone fix.
 */
#include "service/retry_backoff.h"

#include <algorithm>

namespace kora::cli {

namespace {

// splitmix64: a well-spread 64-bit value from any seed.
uint64_t spread(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

int64_t RetryBackoff::delayMs(int failures, int32_t company, int64_t numreg) const {
  if (failures <= 0) return 0;
  int64_t delay = firstMs;
  // Doubling stops once the cap is reached, so many failures cannot overflow; three failures with
  // first 60000 give 60000, 120000, then 240000.
  for (int i = 1; i < failures && delay < maxMs; ++i) delay *= 2;
  delay = std::min(delay, maxMs);
  const uint64_t seed = spread(static_cast<uint64_t>(numreg) ^ (static_cast<uint64_t>(company) << 48) ^
                               (static_cast<uint64_t>(failures) << 40));
  const double u = static_cast<double>(seed >> 11) / static_cast<double>(uint64_t{1} << 53);  // [0, 1)
  return delay - static_cast<int64_t>(static_cast<double>(delay) * jitter * u);
}

}  // namespace kora::cli
