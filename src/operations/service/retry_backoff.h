#pragma once

#include <cstdint>

namespace kora::cli {

/// When a failed document is tried again: after `failures` failed attempts
/// the delay is first × 2^(failures - 1), at most `max`, less up to
/// `jitter` of it. The jitter is drawn from the document and the attempt
/// number, so that documents failed together do not come back together, and
/// one document's delay is the same at every look.
struct RetryBackoff {
  int64_t firstMs = 60'000;
  int64_t maxMs = 3'600'000;
  double jitter = 0.2;

  int64_t delayMs(int failures, int32_t company, int64_t numreg) const;
};

}  // namespace kora::cli
