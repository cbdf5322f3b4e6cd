#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kora::cli {

/// The service's time: what "now" is for backoffs and the history, and how
/// it waits. The system's in the program; tests put in their own and move
/// it by hand, so nothing waits for real.
class ServiceClock {
 public:
  virtual ~ServiceClock() = default;
  /// Milliseconds since 1970-01-01 UTC.
  virtual int64_t nowMs() = 0;
  /// Waits until `untilMs`, or until `wake()` returns true; re-checked
  /// whenever notify() is called.
  virtual void waitUntil(int64_t untilMs, const std::function<bool()>& wake) = 0;
  /// Wakes a waitUntil to check its condition.
  virtual void notify() = 0;
};

/// The system clock. "Now" is the wall clock (what the history records and
/// other instances read); a wait is measured on the monotonic clock, so a
/// step of the wall clock while it waits (an hour back, a day forward)
/// neither stretches nor cuts it.
class SystemServiceClock : public ServiceClock {
 public:
  /// `wallNowMs` reads the wall clock: the system's, or a test's own.
  explicit SystemServiceClock(std::function<int64_t()> wallNowMs = {});
  int64_t nowMs() override;
  void waitUntil(int64_t untilMs, const std::function<bool()>& wake) override;
  void notify() override;

 private:
  std::function<int64_t()> wallNowMs_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

/// A clock that moves only when told to.
class ManualServiceClock : public ServiceClock {
 public:
  explicit ManualServiceClock(int64_t startMs) : now_(startMs) {}
  int64_t nowMs() override;
  void waitUntil(int64_t untilMs, const std::function<bool()>& wake) override;
  void notify() override;
  void advance(std::chrono::milliseconds by);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_;
};

}  // namespace kora::cli
