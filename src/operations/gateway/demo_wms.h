#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "wmssim/server.h"

namespace kora::cli {

/// The demo's WMS: the reference WMS server in this process, on a free
/// loopback port, with one account whose password is made at random for the
/// run. Stopped (and its client connections closed) when destroyed, so the
/// demo leaves nothing running.
class DemoWms {
 public:
  /// `latency`: how long each WMS answer waits first (a network's round trip).
  explicit DemoWms(std::chrono::milliseconds latency = {});
  ~DemoWms();
  DemoWms(const DemoWms&) = delete;
  DemoWms& operator=(const DemoWms&) = delete;

  std::string baseUrl() const;
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

  /// Makes the next `count` calls of `operation` fail with `kind` (see the
  /// simulator's fault injection; `delayMs` for "delay").
  void injectFault(const std::string& operation, const std::string& kind, int count, int delayMs = 0);
  /// Everything the WMS received (the admin state).
  nlohmann::json state() const;

 private:
  std::string user_ = "kora";
  std::string password_;
  std::unique_ptr<wmssim::Server> server_;
};

/// `bytes` random bytes as hexadecimal text.
std::string randomHex(std::size_t bytes);

}  // namespace kora::cli
