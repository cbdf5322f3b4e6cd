#pragma once

// A TCP forwarder on loopback in front of a server, without privileges or a
// kernel module. It can hold every chunk of bytes for a set time in each
// direction (a server on another machine, for the benchmarks: a round trip
// costs twice the one-way delay; bytes keep their order and flow while
// earlier ones wait), end every connection through it at once (a server
// restart, a failover, a proxy's idle timeout), and turn new connections
// away (a server that is down).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kora::test {

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&&) = delete;
  int fd() const { return fd_; }
  /// Ends both directions: a thread blocked on it returns.
  void shutdown() const {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  int fd_;
};

class TcpProxy {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TcpProxy(int targetPort, std::chrono::microseconds oneWay = {})
      : targetPort_(targetPort), delay_(oneWay), listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = loopback(0);
    if (::bind(listener_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.fd(), 16) != 0)
      throw std::runtime_error("latency proxy: cannot listen on loopback");
    socklen_t length = sizeof address;
    ::getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~TcpProxy() {
    listener_.shutdown();
    acceptor_.join();
    endAll();
  }
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  int port() const { return port_; }

  /// Ends every connection through the proxy, both ways, as a server that
  /// goes away does; new ones are let through (unless refused).
  void endAll() {
    std::list<std::unique_ptr<Link>> ended;
    {
      std::lock_guard lock(mutex_);
      ended.swap(links_);
    }
    for (auto& link : ended) {
      link->client.shutdown();
      link->server.shutdown();
      link->stop();
    }
    for (auto& link : ended)
      for (auto& t : link->threads) t.join();
  }

  /// While on, a new connection is reset as soon as it is made (a server
  /// that is down); those already made go on.
  void refuse(bool on) { refusing_ = on; }

  /// Connections made through the proxy that are still open.
  size_t open() {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (auto& link : links_) n += link->finished < 2;
    return n;
  }

 private:
  /// Chunks read from one side, each with the time it may leave.
  struct Pipe {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<Clock::time_point, std::string>> chunks;
    bool closed = false;
  };
  struct Link {
    Socket client, server;
    Pipe up, down;
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};  ///< directions that have ended
    Link(Socket c, Socket s) : client(std::move(c)), server(std::move(s)) {}
    void stop() {
      for (Pipe* p : {&up, &down}) {
        std::lock_guard lock(p->mutex);
        p->closed = true;
        p->ready.notify_all();
      }
    }
  };

  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

  void acceptLoop() {
    for (;;) {
      Socket client(::accept(listener_.fd(), nullptr, nullptr));
      if (client.fd() < 0) return;
      if (refusing_) {
        // A reset rather than an orderly close: the client learns at once.
        const linger reset{1, 0};
        ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        continue;
      }
      Socket server(::socket(AF_INET, SOCK_STREAM, 0));
      sockaddr_in target = loopback(targetPort_);
      if (::connect(server.fd(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) continue;
      const int on = 1;
      for (int fd : {client.fd(), server.fd()}) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::lock_guard lock(mutex_);
      auto link = std::make_unique<Link>(std::move(client), std::move(server));
      Link* l = link.get();
      l->threads.emplace_back([this, l] { read(l->client, l->up); });
      l->threads.emplace_back([l] {
        write(l->up, l->server);
        ++l->finished;
      });
      l->threads.emplace_back([this, l] { read(l->server, l->down); });
      l->threads.emplace_back([l] {
        write(l->down, l->client);
        ++l->finished;
      });
      links_.push_back(std::move(link));
    }
  }

  void read(const Socket& from, Pipe& pipe) const {
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      const ssize_t n = ::recv(from.fd(), buffer.data(), buffer.size(), 0);
      std::lock_guard lock(pipe.mutex);
      if (n <= 0) {
        pipe.closed = true;
        pipe.ready.notify_all();
        return;
      }
      pipe.chunks.emplace_back(Clock::now() + delay_, buffer.substr(0, static_cast<size_t>(n)));
      pipe.ready.notify_all();
    }
  }

  static void write(Pipe& pipe, const Socket& to) {
    for (;;) {
      std::pair<Clock::time_point, std::string> chunk;
      {
        std::unique_lock lock(pipe.mutex);
        pipe.ready.wait(lock, [&] { return !pipe.chunks.empty() || pipe.closed; });
        if (pipe.chunks.empty()) {
          ::shutdown(to.fd(), SHUT_WR);
          return;
        }
        chunk = std::move(pipe.chunks.front());
        pipe.chunks.pop_front();
      }
      std::this_thread::sleep_until(chunk.first);
      for (size_t sent = 0; sent < chunk.second.size();) {
        const ssize_t n = ::send(to.fd(), chunk.second.data() + sent, chunk.second.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
    }
  }

  int targetPort_;
  std::chrono::microseconds delay_;
  Socket listener_;
  int port_ = 0;
  std::thread acceptor_;
  std::atomic<bool> refusing_{false};
  std::mutex mutex_;
  std::list<std::unique_ptr<Link>> links_;
};

}  // namespace kora::test
