#pragma once

// The HTTP library's server with the guards the simulator needs against
// slow or greedy clients: each connection is served through a RequestStream
// (a deadline per request, bounded head and body), connections past the
// limit are answered 503 at once, and TLS is accepted within the deadline.
//
// The one place the server side reaches into the library's internals, and
// what it relies on (true of cpp-httplib 0.11.4, the version the build pins):
//  - Server::process_and_close_socket(socket_t) is virtual and private, runs
//    on a worker for each accepted connection and owns the descriptor
//    (SSLServer overrides it with its own TLS handshake, which ours replaces);
//  - Server::process_request(Stream&, bool, bool&, const std::function<...>&)
//    serves one request from any Stream;
//  - Server::svr_sock_ is protected and becomes INVALID_SOCKET when stop() is called;
//  - SSLServer::ssl_context() gives the context its certificate made.

#include <httplib.h>

#include <string_view>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "wmssim/request_stream.h"

static_assert(std::string_view(CPPHTTPLIB_VERSION) == KORA_HTTPLIB_PINNED,
              "guarded_server.h overrides internals of cpp-httplib " KORA_HTTPLIB_PINNED ": check them first");

namespace kora::wmssim {

struct ConnectionLimits {
  RequestLimits request;
  std::size_t maxConnections = 128;
  /// How long an idle kept-alive connection waits for its next request.
  std::chrono::milliseconds keepAlive{5000};
};

/// Serves one accepted connection: TLS accept when `tls` is given, then
/// requests until the client closes, a request fails or the server stops.
/// `process` runs one request through the library.
void serveConnection(int fd, SSL_CTX* tls, const ConnectionLimits& limits, const std::function<bool()>& stopping,
                     const std::function<bool(httplib::Stream&, bool& connectionClosed)>& process);
/// Answers 503 on a connection the server has no room for, and closes it.
void refuseConnection(int fd, SSL_CTX* tls, const std::function<bool()>& stopping);

/// `Base` is httplib::Server or httplib::SSLServer (whose certificate and
/// key make the TLS context).
template <class Base>
class GuardedServer final : public Base {
 public:
  template <class... Args>
  explicit GuardedServer(ConnectionLimits limits, Args&&... args) : Base(std::forward<Args>(args)...), limits_(limits) {
    // The library's default also sets SO_REUSEPORT, which lets a second
    // server bind the same port and share its connections. Only
    // SO_REUSEADDR: a restart may bind at once, a second server is refused.
    this->set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    SSL_CTX* tls = nullptr;
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) tls = this->ssl_context();
    auto stopping = [this] { return this->svr_sock_ == INVALID_SOCKET; };
    struct Slot {
      std::atomic<std::size_t>& open;
      ~Slot() { --open; }
    } slot{open_};
    if (++open_ > limits_.maxConnections) {
      refuseConnection(sock, tls, stopping);
      return true;
    }
    serveConnection(sock, tls, limits_, stopping, [this](httplib::Stream& stream, bool& closed) {
      return this->process_request(stream, false, closed, nullptr);
    });
    return true;
  }

  ConnectionLimits limits_;
  std::atomic<std::size_t> open_{0};
};

}  // namespace kora::wmssim
