// The service through a production day's faults, in this process: the
// database's connections ended and refused (a proxy in front of the
// PostgreSQL server), a WMS whose confirmations land after the client gave
// up on them, and steps of the wall clock.
#include <regex>
#include <thread>

#include "service/service_fixture.h"
#include "store/attempt_history.h"
#include "store/connection_loss.h"
#include "store/database.h"
#include "store/lease.h"
#include "support/one_row_documents.h"
#include "support/tcp_proxy.h"

namespace kora::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ConnectionLoss, TellsALostOrRefusedConnectionFromAStatementsFault) {
  const struct {
    const char* what;
    automation::Error error;
    bool lost;
  } cases[] = {
      {"the server ended it", {-2147467259, "[57P01] (native 7) FATAL: terminating connection due to administrator command"}, true},
      {"the socket went", {-2147467259, "[08S01] (native 35) server closed the connection unexpectedly"}, true},
      {"a later record says so", {-2147467259, "[HY000] (native 1) error; [08001] (native 1) could not connect"}, true},
      {"no connection left", {-2147467259, "[HY000] (native 26) no connection to the server"}, true},
      {"too many clients", {-2147467259, "[53300] (native 1) FATAL: sorry, too many clients already"}, true},
      {"closed by the caller", {3709, "The connection cannot be used to perform this operation."}, true},
      {"SQLite locked past the wait", {-2147467259, "[SQLite 5] database is locked", 5}, true},
      {"SQLite I/O error", {-2147467259, "[SQLite 266] disk I/O error", 266}, true},
      {"SQLite disk full", {-2147467259, "[SQLite 13] database or disk is full", 13}, true},
      {"a syntax error", {-2147217900, "[42601] (native 7) ERROR: syntax error at or near \"SELEC\""}, false},
      {"a unique key", {-2147217873, "[23505] (native 7) ERROR: duplicate key value"}, false},
      {"SQLite constraint", {-2147217873, "[SQLite 2067] UNIQUE constraint failed", 2067}, false},
      {"a deadlock is the statement's", {-2147467259, "[40P01] (native 7) ERROR: deadlock detected"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cli::isConnectionLoss(c.error), c.lost);
    EXPECT_EQ(cli::isDatabaseOutage(std::make_exception_ptr(c.error)), c.lost);
  }
  EXPECT_TRUE(cli::isDatabaseOutage(std::make_exception_ptr(cli::DatabaseUnreachable("cannot open"))));
  EXPECT_FALSE(cli::isDatabaseOutage(std::make_exception_ptr(cli::failure("a document's fault"))));
}

class SelfHealing : public ServiceTest {
 protected:
  static std::vector<std::string> demoDocuments() { return {"1000001", "1000003", "1000004", "1000005"}; }

  size_t occurrences(const std::string& text) {
    const std::string out = out_.str();
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
};

// The database's connections go through a proxy that can end them all and
// turn new ones away, as a server restart or a failover does.
class DatabaseOutage : public SelfHealing {
 protected:
  void prepare() override {
    SelfHealing::prepare();
    if (HasFatalFailure()) return;
    const std::string server = std::getenv("KORA_TEST_POSTGRES");
    std::smatch port;
    ASSERT_TRUE(std::regex_search(server, port, std::regex("Port=(\\d+)"))) << server;
    proxy_ = std::make_unique<TcpProxy>(std::stoi(port[1]));
  }
  /// This process set up as the service's, on the database through the proxy.
  void enterProxy() {
    enterEnvironment();
    globals_.db = std::regex_replace(dbArgument(), std::regex("Port=\\d+"), "Port=" + std::to_string(proxy_->port()));
  }

  std::unique_ptr<TcpProxy> proxy_;
};

TEST_P(DatabaseOutage, ConnectionsEndedThenRefusedOpenTheBreakerOnceAndSendingResumesWithEachDocumentOnce) {
  cli::ManualServiceClock clock(kServiceStart);
  enterProxy();
  auto settings = serviceSettings(2);
  cli::Service serve(globals_, settings, clock, out_);
  EXPECT_EQ(serve.pass().sent, size_t{kNewDemoDocuments});

  addOneRowDocuments(*db_->connect(), 4000001, 20);
  proxy_->endAll();
  proxy_->refuse(true);
  for (int round = 0; round < 5; ++round) {
    clock.advance(seconds(2));
    const cli::PassCounts c = serve.pass();
    EXPECT_EQ(c.sent + c.failed + c.skipped, 0u) << "round " << round;
  }
  EXPECT_NE(serve.databaseOutage(), "");
  EXPECT_EQ(occurrences("the database cannot be reached"), 1u) << out_.str();
  EXPECT_EQ(occurrences("not sent"), 0u) << out_.str();
  EXPECT_EQ(occurrences("this round stopped"), 0u) << out_.str();

  proxy_->refuse(false);
  clock.advance(seconds(30));
  size_t sent = 0;
  for (int round = 0; round < 5 && sent < 20; ++round) {
    clock.advance(seconds(2));
    sent += serve.pass().sent;
  }
  EXPECT_EQ(sent, 20u) << out_.str();
  EXPECT_EQ(serve.databaseOutage(), "");
  EXPECT_EQ(occurrences("the database answers again"), 1u) << out_.str();
  auto all = demoDocuments();
  for (auto& n : registrationNumbers(4000001, 20)) all.push_back(n);
  expectEachSentOnce(all);
  // The service's connections, counted at the proxy: a worker's each, the
  // leases' and the shared one.
  EXPECT_LE(proxy_->open(), size_t(settings.workers + 2));
}

// A release lost with the connection is made by the next statement that
// reaches the database: a lease left behind would be renewed with the
// others and keep the document from every sender, this one included.
TEST_P(DatabaseOutage, ALeaseWhoseReleaseWasLostIsReleasedOnceTheDatabaseIsBack) {
  enterProxy();
  const cli::DatabaseTarget target = cli::resolveDatabase(globals_);
  cli::Leases leases([&] { return cli::openDatabase(target); }, cli::LeaseOwner::self("test"));
  ASSERT_EQ(leases.claim(1, 1000001, cli::Due::New).outcome, cli::Leases::Outcome::Taken);
  proxy_->endAll();
  EXPECT_ANY_THROW(leases.release(1, 1000001));
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM11_LEASE"), 1);
  EXPECT_EQ(leases.claim(1, 1000003, cli::Due::New).outcome, cli::Leases::Outcome::Taken);
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM11_LEASE WHERE WM11_NUMREG_CO99 = 1000001"), 0);
  EXPECT_EQ(leases.claim(1, 1000001, cli::Due::New).outcome, cli::Leases::Outcome::Taken);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseOutage, ::testing::Values(Engine::Postgres), engineName);

// A WMS that completes each confirmation after the client's deadline: the
// send fails, the confirmation lands later. A retry must never leave two
// confirmed processes, whichever comes first: the late confirmation (the
// retry finds the process confirmed and sets the order to 2) or the retry
// (it voids the open process first, and the late confirmation is refused).
TEST_P(SelfHealing, ConfirmationsLandingAfterTheDeadlineLeaveOneConfirmedProcessPerDocument) {
  ScopedEnv read("KORA_WMSWS_READ_TIMEOUT_MS", "300");
  ScopedEnv call("KORA_WMSWS_CALL_TIMEOUT_MS", "400");
  wms_->injectFault("InsertProcessConfirm", "delay", kNewDemoDocuments, 1500);
  cli::ManualServiceClock clock(kServiceStart);
  cli::ServeSettings settings;  // the default retries
  settings.companies = {1};
  settings.settleAfterSeconds = 0;
  auto serve = service(settings, clock);
  EXPECT_EQ(serve->pass().failed, size_t{kNewDemoDocuments});
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 99"), kNewDemoDocuments);

  clock.advance(seconds(settings.retryFirstSeconds));
  serve->pass();
  // Every late confirmation has landed (or been refused) by now.
  std::this_thread::sleep_for(milliseconds(1600));
  clock.advance(seconds(settings.retryMaxSeconds));
  serve->pass();
  expectEachSentOnce(demoDocuments());
  const nlohmann::json state = wms_->state();
  int voided = 0;
  for (const auto& p : state["Processes"]) voided += p["State"] == "voided";
  EXPECT_GT(voided, 0) << "no retry came before a late confirmation: the test proves nothing";
}

// The backoff counts from the end of the failed attempt: one that took the
// client's whole deadline does not eat into it.
TEST_P(SelfHealing, ARetryIsDueABackoffAfterTheFailedAttemptEnded) {
  enterEnvironment();
  auto db = db_->connect();
  cli::AttemptHistory history(*db);
  cli::Attempt failed;
  failed.startedMs = kServiceStart;
  failed.durationMs = 30'700;
  failed.company = 1;
  failed.numreg = 1000001;
  failed.sender = cli::SenderKind::Service;
  failed.action = "send";
  failed.outcome = cli::AttemptOutcome::Failed;
  history.record(failed);
  EXPECT_EQ(history.lastFailureEndMs(1, 1000001), kServiceStart + 30'700);
  EXPECT_EQ(history.lastFailureEndMs(1, 1000003), std::nullopt);
}

// The wall clock stepped while serve runs: an hour back, then a hundred
// days forward. Waits are on the monotonic clock, so new documents still go
// within two intervals, and a stop is heard at once.
TEST_P(SelfHealing, AWallClockStepInEitherDirectionDelaysNothingPastTwoIntervals) {
  cli::ManualServiceClock clock(kServiceStart);
  auto settings = serviceSettings();
  settings.intervalSeconds = 10;
  auto serve = service(settings, clock);
  std::thread running([&] { serve->run([] { return std::nullopt; }); });
  auto sentOrders = [&] { return count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2"); };
  auto waitForSent = [&](int expected) {
    // Two intervals of the service's time, the loop given real time to turn.
    for (int step = 0; step < 20 && sentOrders() < expected; ++step) {
      clock.advance(seconds(1));
      std::this_thread::sleep_for(milliseconds(100));
    }
    for (int i = 0; i < 100 && sentOrders() < expected; ++i) std::this_thread::sleep_for(milliseconds(50));
    return sentOrders();
  };
  EXPECT_EQ(waitForSent(kNewDemoDocuments), kNewDemoDocuments);

  const struct {
    const char* step;
    milliseconds by;
    int64_t first;
  } steps[] = {{"an hour back", milliseconds(-3'600'000), 5000001},
               {"a hundred days forward", milliseconds(8'640'000'000), 5000011}};
  int expected = kNewDemoDocuments;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    clock.stepWall(s.by);
    addOneRowDocuments(*db_->connect(), s.first, 3);
    expected += 3;
    EXPECT_EQ(waitForSent(expected), expected) << out_.str();
  }
  serve->stop();
  running.join();
}

// A wall clock stepped a hundred days forward makes no history look old:
// the prune goes by what the monotonic clock has run.
TEST_P(SelfHealing, AStepForwardPrunesNoHistory) {
  enterEnvironment();
  auto db = db_->connect();
  cli::AttemptHistory history(*db);
  cli::Attempt a;
  a.company = 1;
  a.sender = cli::SenderKind::Service;
  a.action = "send";
  a.outcome = cli::AttemptOutcome::Failed;
  constexpr int64_t kDay = 86'400'000;
  for (const int64_t numreg : {1000001, 1000003}) {
    a.numreg = numreg;
    a.startedMs = kServiceStart - (numreg == 1000001 ? 1 : 91) * kDay;  // a day old, and past the 90 days kept
    history.record(a);
  }
  cli::ManualServiceClock clock(kServiceStart);
  auto settings = serviceSettings();
  settings.sendNew = false;
  auto serve = service(settings, clock);
  clock.stepWall(milliseconds(100 * kDay));
  serve->pass();
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_NUMREG_CO99 = 1000001"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_NUMREG_CO99 = 1000003"), 0);
}

// The watchdog is fed only while something moves on: a loop stuck past the
// interval and the client's call deadline (and a margin) is not progressing.
TEST_P(SelfHealing, ProgressIsWhatARoundADocumentOrAWmsCallReports) {
  ScopedEnv call("KORA_WMSWS_CALL_TIMEOUT_MS", "60000");
  cli::ManualServiceClock clock(kServiceStart);
  auto settings = serviceSettings();
  settings.intervalSeconds = 30;
  auto serve = service(settings, clock);
  EXPECT_TRUE(serve->progressing());
  clock.advance(seconds(89));  // 60 s of the call deadline, 30 s of margin
  EXPECT_TRUE(serve->progressing());
  clock.advance(seconds(2));
  EXPECT_FALSE(serve->progressing()) << "stuck: no round, no document, no WMS call";
  serve->markProgress();  // what a WMS call's end reports
  EXPECT_TRUE(serve->progressing());
  clock.stepWall(milliseconds(-3'600'000));  // the wall clock is not what it is measured on
  EXPECT_TRUE(serve->progressing());
}

INSTANTIATE_TEST_SUITE_P(Engines, SelfHealing, allEngines(), engineName);

}  // namespace
}  // namespace kora::test
