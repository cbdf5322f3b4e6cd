// serve as production runs it, through a database outage: mid-run the
// server ends every connection (a restart, a failover, a proxy's idle
// timeout), then refuses new ones for ten seconds. Every document goes
// once, nothing is left in 0 or 1, /readyz says 503 naming the database
// while it is out of reach and 200 after, the service writes one line when
// the outage starts and one when it ends, and it never holds more than
// workers + 2 connections.
#include <signal.h>

#include <atomic>
#include <regex>
#include <thread>

#include <httplib.h>

#include "cli/serve_fixture.h"
#include "support/tcp_proxy.h"
#include "support/unused_port.h"

namespace kora::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kDocuments = 400;
constexpr int64_t kFirst = 6000001;
constexpr int kWorkers = 3;

class ServeOutage : public ServeTest {
 protected:
  void prepare() override {
    ServeTest::prepare();
    if (HasFatalFailure()) return;
    wms_ = std::make_unique<cli::DemoWms>(milliseconds(3));
    pointAt(wms_->baseUrl());
    exec("DELETE FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = 1");
    const std::string server = std::getenv("KORA_TEST_POSTGRES");
    std::smatch port;
    ASSERT_TRUE(std::regex_search(server, port, std::regex("Port=(\\d+)"))) << server;
    proxy_ = std::make_unique<TcpProxy>(std::stoi(port[1]));
  }

  int transmitted() { return count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2"); }

  /// /readyz's status (0: no answer).
  int readiness(std::string* body = nullptr) {
    httplib::Client client("127.0.0.1", httpPort_);
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    auto r = client.Get("/readyz");
    if (!r) return 0;
    if (body) *body = r->body;
    return r->status;
  }

  template <typename Condition>
  bool waitFor(Condition done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
  }

  std::unique_ptr<TcpProxy> proxy_;
  int httpPort_ = unusedLoopbackPort();
};

TEST_P(ServeOutage, ConnectionsEndedThenRefusedCostOneOutageNeverADocument) {
  const std::string db =
      std::regex_replace(dbArgument(), std::regex("Port=\\d+"), "Port=" + std::to_string(proxy_->port()));
  std::vector<std::string> env = environment();
  for (const char* e : {"KORA_SERVE_SETTLE_AFTER_SECONDS=0", "KORA_SERVE_RETRY_FIRST_SECONDS=1",
                        "KORA_SERVE_RETRY_JITTER=0"})
    env.push_back(e);
  RunningCli serve = startKoraWms(folder_->path(),
                                  {"--db", db, "serve", "--company", "1", "--workers", std::to_string(kWorkers),
                                   "--interval", "1", "--http-port", std::to_string(httpPort_)},
                                  env);
  ASSERT_TRUE(waitFor([&] { return readiness() == 200; }, std::chrono::seconds(60)));

  // The service's connections, counted where they reach the server.
  std::atomic<bool> counting{true};
  std::atomic<size_t> most{0};
  std::thread counter([&] {
    while (counting) {
      most = std::max(most.load(), proxy_->open());
      std::this_thread::sleep_for(milliseconds(10));
    }
  });

  addOneRowDocuments(*db_->connect(), kFirst, kDocuments);
  ASSERT_TRUE(waitFor([&] { return transmitted() >= kDocuments / 4; }, std::chrono::seconds(120)));
  proxy_->refuse(true);
  proxy_->endAll();
  std::string body;
  EXPECT_TRUE(waitFor([&] { return readiness(&body) == 503; }, std::chrono::seconds(8)));
  EXPECT_NE(body.find("database: unreachable"), std::string::npos) << body;
  std::this_thread::sleep_for(std::chrono::seconds(10));
  EXPECT_EQ(readiness(), 503);
  proxy_->refuse(false);

  EXPECT_TRUE(waitFor([&] { return transmitted() >= kDocuments; }, std::chrono::seconds(180)));
  EXPECT_TRUE(waitFor([&] { return readiness() == 200; }, std::chrono::seconds(30)));
  counting = false;
  counter.join();
  EXPECT_LE(most.load(), size_t{kWorkers + 2});

  // Idle now: SIGTERM is honoured at once.
  const auto asked = Clock::now();
  ::kill(serve.pid, SIGTERM);
  const CliRun done = finishKoraWms(serve);
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5));
  EXPECT_EQ(done.exitCode, 0) << done.err;

  auto occurrences = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = done.out.find(text); at != std::string::npos; at = done.out.find(text, at + 1)) ++n;
    return n;
  };
  const std::string tail = done.out.substr(done.out.size() > 4000 ? done.out.size() - 4000 : 0);
  EXPECT_EQ(occurrences("the database cannot be reached"), 1u) << tail;
  EXPECT_EQ(occurrences("the database answers again"), 1u) << tail;
  EXPECT_EQ(occurrences(" not sent: "), 0u) << tail;
  EXPECT_EQ(occurrences("this round stopped"), 0u) << tail;

  expectEachSentOnce(registrationNumbers(kFirst, kDocuments));
}

INSTANTIATE_TEST_SUITE_P(Engines, ServeOutage, ::testing::Values(Engine::Postgres), engineName);

}  // namespace
}  // namespace kora::test
