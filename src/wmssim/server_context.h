#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "wmssim/counters.h"
#include "wmssim/faults.h"
#include "wmssim/options.h"
#include "wmssim/store.h"

namespace httplib {
class Server;
}

namespace kora::wmssim {

/// What the route handlers share while a server runs.
struct ServerContext {
  explicit ServerContext(ServerOptions opts) : options(std::move(opts)), store(options.dataFile, options.maxSessions) {}

  /// Waits `delay` unless the server stops first; false when it stopped.
  bool pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(stopMutex);
    return !stopCv.wait_for(lock, delay, [&] { return stopping; });
  }
  void signalStop() {
    {
      std::lock_guard lock(stopMutex);
      stopping = true;
    }
    stopCv.notify_all();
  }

  ServerOptions options;
  Store store;
  FaultTable faults;
  Counters counters;
  std::mutex stopMutex;
  std::condition_variable stopCv;
  bool stopping = false;
};

void installApiRoutes(httplib::Server& server, ServerContext& context);
void installAdminRoutes(httplib::Server& server, ServerContext& context);

}  // namespace kora::wmssim
