#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kora::cli {

/// The service's view of the database beside the WMS breakers: closed while
/// statements reach it, open from the first lost connection (or refused
/// one) until a probe reaches it again. While open no document is
/// attempted, and the database is probed with a backoff that starts at a
/// second and doubles up to `maxProbeMs`, so that a database back after a
/// restart is found within a second or two and one down for long is not
/// hammered. Times are on the monotonic clock. Thread-safe: the company
/// loops, the workers and the page read and move it.
class DatabaseBreaker {
 public:
  explicit DatabaseBreaker(int64_t maxProbeMs) : maxProbeMs_(maxProbeMs) {}

  /// A lost or refused connection; true when this opened the breaker
  /// (`cause` then says why; later ones are not kept).
  bool trip(const std::string& cause, int64_t steadyMs);
  /// The database answered; true when this closed the breaker.
  bool reset();
  bool open() const;
  /// Why it opened (meaningful only while it is).
  std::string cause() const;
  /// How long it has been open.
  int64_t openForMs(int64_t steadyMs) const;
  /// Whether a probe is due now; when it is, the next one is put off by
  /// the next backoff step, so that of several loops only one probes.
  bool takeProbe(int64_t steadyMs);

 private:
  mutable std::mutex mutex_;
  int64_t maxProbeMs_;
  bool open_ = false;
  std::string cause_;
  int64_t openedMs_ = 0, nextProbeMs_ = 0, probeStepMs_ = 0;
};

}  // namespace kora::cli
