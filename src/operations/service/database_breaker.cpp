/*
 * Circuit breaker for the database, with every member guarded by one mutex so threads can share
 * it. trip opens it and schedules the first probe 1 s later. takeProbe grants a due probe and
 * doubles the gap, up to the larger of maxProbeMs_ and 1 s. Tripped at 0, probes fall due at 1000,
 * 3000 and 7000 ms. reset closes it.
 */
#include "service/database_breaker.h"

#include <algorithm>

namespace kora::cli {

namespace {
constexpr int64_t kFirstProbeMs = 1000;
}

bool DatabaseBreaker::trip(const std::string& cause, int64_t steadyMs) {
  std::lock_guard lock(mutex_);
  // A second trip while open keeps the first cause and time and returns false. reset leaves
  // `cause_` as it was.
  if (open_) return false;
  open_ = true;
  cause_ = cause;
  openedMs_ = steadyMs;
  probeStepMs_ = kFirstProbeMs;
  nextProbeMs_ = steadyMs + probeStepMs_;
  return true;
}

bool DatabaseBreaker::reset() {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  open_ = false;
  return true;
}

bool DatabaseBreaker::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::string DatabaseBreaker::cause() const {
  std::lock_guard lock(mutex_);
  return cause_;
}

int64_t DatabaseBreaker::openForMs(int64_t steadyMs) const {
  std::lock_guard lock(mutex_);
  return open_ ? steadyMs - openedMs_ : 0;
}

bool DatabaseBreaker::takeProbe(int64_t steadyMs) {
  std::lock_guard lock(mutex_);
  if (!open_ || steadyMs < nextProbeMs_) return false;
  probeStepMs_ = std::min(probeStepMs_ * 2, std::max(maxProbeMs_, kFirstProbeMs));
  nextProbeMs_ = steadyMs + probeStepMs_;
  return true;
}

}  // namespace kora::cli
