#include "service/service_clock.h"

#include <algorithm>

#include "store/attempt_history.h"

namespace kora::cli {

SystemServiceClock::SystemServiceClock(std::function<int64_t()> wallNowMs)
    : wallNowMs_(wallNowMs ? std::move(wallNowMs) : std::function<int64_t()>(systemNowMs)) {}

int64_t SystemServiceClock::nowMs() { return wallNowMs_(); }

void SystemServiceClock::waitUntil(int64_t untilMs, const std::function<bool()>& wake) {
  // The wall clock says once how long to wait; the wait runs on the
  // monotonic clock from then on.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, untilMs - wallNowMs_()));
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, wake);
}

void SystemServiceClock::notify() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

int64_t ManualServiceClock::nowMs() {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualServiceClock::waitUntil(int64_t untilMs, const std::function<bool()>& wake) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return now_ >= untilMs || wake(); });
}

void ManualServiceClock::notify() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void ManualServiceClock::advance(std::chrono::milliseconds by) {
  {
    std::lock_guard lock(mutex_);
    now_ += by.count();
  }
  changed_.notify_all();
}

}  // namespace kora::cli
