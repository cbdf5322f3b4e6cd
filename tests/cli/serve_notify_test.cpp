// serve run by systemd (Type=notify): it says when it is ready, pings the
// watchdog while it runs and says when it stops, on the socket systemd
// names. A datagram socket of the test stands in for systemd.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>

#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

/// A datagram socket as systemd's notify socket, bound in `dir`.
class NotifySocket {
 public:
  explicit NotifySocket(const std::filesystem::path& dir) : path_((dir / "notify").string()) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, path_.c_str(), sizeof at.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);
    const timeval wait{0, 200'000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~NotifySocket() { ::close(fd_); }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::string& path() const { return path_; }

  /// Waits up to `seconds` for a message that holds `text`; every message read meanwhile is kept.
  bool waitFor(const std::string& text, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      char buffer[512];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      messages.emplace_back(buffer, static_cast<size_t>(n));
      if (messages.back().find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> messages;

 private:
  std::string path_;
  int fd_ = -1;
};

class ServeNotify : public CliTest {};

TEST_F(ServeNotify, ServeSaysReadyPingsTheWatchdogAndSaysItStops) {
#ifndef KORA_HAVE_SYSTEMD
  GTEST_SKIP() << "built without libsystemd: serve runs as Type=simple";
#endif
  NotifySocket systemd(dir());
  // A watchdog of 0.4 s: pinged every 0.2 s.
  RunningCli serve = start({"serve", "--company", "1", "--interval", "1"},
                           {"NOTIFY_SOCKET=" + systemd.path(), "WATCHDOG_USEC=400000"});
  EXPECT_TRUE(systemd.waitFor("READY=1"));
  for (int ping = 0; ping < 3; ++ping) EXPECT_TRUE(systemd.waitFor("WATCHDOG=1", 5)) << ping;
  ::kill(serve.pid, SIGTERM);
  EXPECT_TRUE(systemd.waitFor("STOPPING=1"));
  const CliRun done = finishKoraWms(serve);
  EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
  EXPECT_EQ(systemd.messages.front(), "READY=1");
}

}  // namespace
}  // namespace kora::test
