#include "service/service_clock.h"

#include "store/attempt_history.h"

namespace kora::cli {

int64_t SystemServiceClock::nowMs() { return systemNowMs(); }

void SystemServiceClock::waitUntil(int64_t untilMs, const std::function<bool()>& wake) {
  std::unique_lock lock(mutex_);
  while (!wake()) {
    const int64_t left = untilMs - systemNowMs();
    if (left <= 0) return;
    changed_.wait_for(lock, std::chrono::milliseconds(left));
  }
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
