/*
 * Implements both clocks. The system clock reads wall time through a replaceable function and
 * steady time from std::chrono::steady_clock, and its waits time out on a condition variable. The
 * manual clock keeps both readings as counters under its mutex, so a wait ends only when advance()
 * moves the steady counter far enough or the wake predicate turns true.
 */
#include "service/service_clock.h"

#include <algorithm>

#include "store/attempt_history.h"

namespace kora::cli {

// An empty function falls back to systemNowMs.
SystemServiceClock::SystemServiceClock(std::function<int64_t()> wallNowMs)
    : wallNowMs_(wallNowMs ? std::move(wallNowMs) : std::function<int64_t()>(systemNowMs)) {}

int64_t SystemServiceClock::nowMs() { return wallNowMs_(); }

int64_t SystemServiceClock::steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemServiceClock::waitFor(int64_t ms, const std::function<bool()>& wake) {
  std::unique_lock lock(mutex_);
  // A negative `ms` is clamped to 0, so wake is checked once and the call returns at once.
  changed_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(0, ms)), wake);
}

void SystemServiceClock::notify() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

int64_t ManualServiceClock::nowMs() {
  std::lock_guard lock(mutex_);
  return now_;
}

int64_t ManualServiceClock::steadyMs() {
  std::lock_guard lock(mutex_);
  return steady_;
}

void ManualServiceClock::waitFor(int64_t ms, const std::function<bool()>& wake) {
  std::unique_lock lock(mutex_);
  const int64_t until = steady_ + ms;
  // Only the steady counter ends a wait: steady_ 1000 and ms 500 give until 1500. advance(300)
  // wakes the waiter, which checks again and keeps waiting. stepWall wakes it too, but it keeps
  // waiting unless wake() is now true.
  changed_.wait(lock, [&] { return steady_ >= until || wake(); });
}

void ManualServiceClock::notify() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void ManualServiceClock::advance(std::chrono::milliseconds by) {
  {
    std::lock_guard lock(mutex_);
    now_ += by.count();
    steady_ += by.count();
  }
  changed_.notify_all();
}

void ManualServiceClock::stepWall(std::chrono::milliseconds by) {
  {
    std::lock_guard lock(mutex_);
    now_ += by.count();
  }
  changed_.notify_all();
}

}  // namespace kora::cli
