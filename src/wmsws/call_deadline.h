#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kora::wmsws {

/// Ends one call at its deadline however the server paces its bytes. The
/// HTTP library only knows timeouts per read; a watcher thread shuts down
/// the call's sockets when the time is up, which makes a blocked connect,
/// TLS handshake, read or write fail at once.
class CallDeadline {
 public:
  explicit CallDeadline(std::chrono::steady_clock::time_point at);
  /// Stops the watcher and closes the duplicates of the watched sockets.
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

  /// Watches socket `fd` until the call ends. A duplicate is kept so that the
  /// watcher never touches a descriptor number the library has closed and
  /// the process reused.
  void watch(int fd);
  /// True once the deadline has passed while the call was running.
  bool expired() const;

 private:
  void run();

  const std::chrono::steady_clock::time_point at_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  bool expired_ = false;
  std::vector<int> sockets_;
  std::thread watcher_;
};

}  // namespace kora::wmsws
