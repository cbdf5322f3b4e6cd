#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kora::cli {

/// The service's time. Two clocks: the wall clock says what "now" is for the
/// history, the display and the retries' due times (which other instances
/// read); the monotonic clock measures every wait and every interval, so
/// that a step of the wall clock (an hour back, a hundred days forward)
/// neither stretches nor cuts one. The system's in the program; tests put in
/// their own and move it by hand, so nothing waits for real.
class ServiceClock {
 public:
  virtual ~ServiceClock() = default;
  /// The wall clock: milliseconds since 1970-01-01 UTC.
  virtual int64_t nowMs() = 0;
  /// The monotonic clock: milliseconds since some fixed point.
  virtual int64_t steadyMs() = 0;
  /// Waits `ms` on the monotonic clock, or until `wake()` returns true;
  /// re-checked whenever notify() is called.
  virtual void waitFor(int64_t ms, const std::function<bool()>& wake) = 0;
  /// Wakes a waitFor to check its condition.
  virtual void notify() = 0;
};

/// The system's clocks.
class SystemServiceClock : public ServiceClock {
 public:
  /// `wallNowMs` reads the wall clock: the system's, or a test's own.
  explicit SystemServiceClock(std::function<int64_t()> wallNowMs = {});
  int64_t nowMs() override;
  int64_t steadyMs() override;
  void waitFor(int64_t ms, const std::function<bool()>& wake) override;
  void notify() override;

 private:
  std::function<int64_t()> wallNowMs_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

/// Clocks that move only when told to.
class ManualServiceClock : public ServiceClock {
 public:
  explicit ManualServiceClock(int64_t startMs) : now_(startMs) {}
  int64_t nowMs() override;
  int64_t steadyMs() override;
  void waitFor(int64_t ms, const std::function<bool()>& wake) override;
  void notify() override;
  /// Time passes: both clocks move.
  void advance(std::chrono::milliseconds by);
  /// The wall clock is set: only it moves, by `by` (negative: back).
  void stepWall(std::chrono::milliseconds by);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_;
  int64_t steady_ = 0;
};

}  // namespace kora::cli
