// The unattended sender beside the command line: retries up to the attempt
// limit and an operator's resend, failed documents retried alone, settings
// reloaded on SIGHUP and refused before anything is sent.
#include <signal.h>

#include <fstream>
#include <thread>

#include "store/attempt_history.h"
#include "cli/serve_fixture.h"

namespace kora::test {
namespace {

using std::chrono::seconds;

class Serve : public ServeTest {};

TEST_P(Serve, FailedDocumentsAreRetriedOnTheBackoffUpToTheLimitThenNeedAttention) {
  // The WMS answers every process with garbage: a fault of the document's
  // send, not of the link, so the breaker stays closed.
  wms_->injectFault("InsertProcessIni", "malformed", 1000);
  cli::ManualServiceClock clock(kServiceStart);
  auto serve = service(serviceSettings(), clock);

  EXPECT_EQ(serve->pass().failed, size_t{kNewDemoDocuments});
  const struct {
    int advanceSeconds;
    size_t failed;
    const char* why;
  } steps[] = {
      {0, 0, "nothing is due at once"},
      {59, 0, "the first retry waits 60 s"},
      {2, kNewDemoDocuments, "60 s after the failure"},
      {119, 0, "the second waits 120 s"},
      {2, kNewDemoDocuments, "120 s after the second failure"},
      {3600, 0, "three failures: needs attention, never retried"},
      {86400, 0, "... however long it waits"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.why);
    clock.advance(seconds(step.advanceSeconds));
    EXPECT_EQ(serve->pass().failed, step.failed);
  }
  EXPECT_FALSE(serve->breakerOpen(1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL"), 3 * kNewDemoDocuments);
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'failed' AND WM12_SENDER = 'service' "
                  "AND WM12_WMSSTEP = 'InsertProcessIni' AND WM12_WMSERROR = 21 AND WM12_ID_WM10 IS NOT NULL"),
            3 * kNewDemoDocuments);
  // "Needs attention" is recorded once per document.
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_REASONCODE = 'needs-attention'"), kNewDemoDocuments);
  EXPECT_NE(out_.str().find("needs attention: failed 3 times"), std::string::npos) << out_.str();

  // An operator's resend hands a document back with a fresh count.
  CliRun status = run({"status", "--company", "1", "--numreg", "1000001", "--json"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_EQ(nlohmann::json::parse(status.out)["state"], "needs attention") << status.out;
  wms_->injectFault("InsertProcessIni", "malformed", 1);
  CliRun resend = run({"send", "--company", "1", "--numreg", "1000001"});
  EXPECT_EQ(resend.exitCode, 1) << resend.out << resend.err;
  clock.advance(seconds(1));
  EXPECT_EQ(serve->pass().sent, 1u);
  EXPECT_EQ(confirmedAtWms()["1000001"], 1);
}


TEST_P(Serve, WithSendNewOffOnlyFailedDocumentsAreRetried) {
  // 1000001's confirmation fails: its process stays open at the WMS.
  wms_->injectFault("InsertProcessConfirm", "http500", 1);
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 1);
  // 1000003's confirmation is done but its answer lost: the WMS holds it confirmed.
  wms_->injectFault("InsertProcessConfirm", "malformed", 1);
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000003"}).exitCode, 1);
  cli::ManualServiceClock clock(kServiceStart);
  cli::ServeSettings s = serviceSettings();
  s.sendNew = false;
  auto serve = service(s, clock);
  // Settled first: 1000003 is found confirmed and not sent again; 1000001
  // is sent again. No new document is touched.
  const cli::PassCounts counts = serve->pass();
  EXPECT_EQ(counts.sent, 1u) << out_.str();
  EXPECT_EQ(counts.skipped, 1u) << out_.str();
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2"), 2);
  EXPECT_EQ(confirmedAtWms()["1000001"], 1) << out_.str();
  EXPECT_EQ(confirmedAtWms()["1000003"], 1) << out_.str();
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_NUMREG_CO99 = 1000003 AND "
                  "WM12_REASONCODE = 'confirmed-in-wms'"),
            1);
  // The command line's attempt is in the history, with who made it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_SENDER = 'command' AND WM12_OUTCOME = 'failed' "
                  "AND WM12_USER IS NOT NULL"),
            2);
}

// Waits (a minute at most) until the running command's output holds `phrase`.
bool outputHolds(const RunningCli& running, const std::string& phrase) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (readFile(running.outFile).find(phrase) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}


TEST_P(Serve, SighupReloadsTheSettingsKeepsThemWhenRefusedAndSigtermStopsWithExitCode0) {
  const auto config = folder_->path() / "serve.toml";
  // Company 2's integration is off: looked at each second, it must not
  // spin nor fill the history.
  std::ofstream(config) << "companies = [1, 2]\nworkers = 1\ninterval_seconds = 1\n";
  RunningCli serve = start({"serve", "--config", config.string()});
  ASSERT_TRUE(outputHolds(serve, "kora-wms serve 'serve': companies 1 2, 1 worker\n")) << readFile(serve.errFile);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2") < kNewDemoDocuments &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  std::ofstream(config) << "companies = [1, 2]\nworkers = 3\ninterval_seconds = 1\n";
  ::kill(serve.pid, SIGHUP);
  EXPECT_TRUE(outputHolds(serve, "settings reloaded: companies 2, workers 3\n")) << readFile(serve.outFile);
  std::ofstream(config) << "companies = [1]\nworkers = 0\n";
  ::kill(serve.pid, SIGHUP);
  EXPECT_TRUE(outputHolds(serve, "settings not reloaded, the current ones stay: serve: " + config.string() +
                                     ":2: 'workers': must be a whole number from 1 to 64"))
      << readFile(serve.outFile);

  ::kill(serve.pid, SIGTERM);
  const CliRun done = finishKoraWms(serve);
  EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
  EXPECT_NE(done.out.find("kora-wms serve 'serve' stopped\n"), std::string::npos) << done.out;
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2"), kNewDemoDocuments);
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL"), kNewDemoDocuments);
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_DITTA_CG18 = 2"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, Serve, allEngines(), engineName);

// Each bad setting is refused in one line with exit 64, before the
// database is opened or anything sent.
class ServeSettingsRefused : public CliTest {};


TEST_F(ServeSettingsRefused, EachBadSettingIsRefusedInOneLineBeforeAnythingIsSent) {
  const struct {
    const char* file;  // nullptr: no --config
    std::vector<std::string> flags;
    std::vector<std::string> env;
    const char* phrase;
  } cases[] = {
      {"companies = [1]\nworker = 2\n", {}, {}, "'worker': is not a setting; did you mean 'workers'?"},
      {"companies = [1]\nintervall_seconds = 5\n", {}, {}, "did you mean 'interval_seconds'?"},
      {"companies = [1]\ncolour = 2\n", {}, {}, "'colour': is not a setting (known: instance, companies, workers"},
      {"companies = [1]\n", {}, {"KORA_SERVE_WORKER=4"}, "KORA_SERVE_WORKER: is not a setting; did you mean"},
      {"companies = [1]\nworkers = 0\n", {}, {}, "must be a whole number from 1 to 64"},
      {"companies = [1]\nworkers = \"four\"\n", {}, {}, "'workers': must be a whole number"},
      {"companies = 1\n", {}, {}, "must be a list of company codes"},
      {"workers = 2\n", {}, {}, "no company to serve"},
      {"companies = [1, 1]\n", {}, {}, "company 1 is named twice"},
      {"companies = [1]\nretry_first_seconds = 600\nretry_max_seconds = 60\n", {}, {}, "must not be less than"},
      {"companies = [1]\nretry_jitter = 2.5\n", {}, {}, "must be a fraction from 0 to 1"},
      {"companies = [1]\nsend_new = \"yes\"\n", {}, {}, "must be true or false"},
      {"companies = [1\n", {}, {}, "serve.toml:"},
      {"companies = [1]\ninstance = \"a b\"\n", {}, {}, "may hold only letters"},
      {"companies = [1]\n", {}, {"KORA_SERVE_WORKERS=many"}, "KORA_SERVE_WORKERS: must be a whole number"},
      {"companies = [1]\n", {"--workers", "999"}, {}, "--workers: must be a whole number from 1 to 64"},
      {nullptr, {"--config", "missing.toml"}, {}, "missing.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phrase);
    std::vector<std::string> args{"serve", "--once"};
    if (c.file) {
      std::ofstream(dir() / "serve.toml") << c.file;
      args.insert(args.end(), {"--config", (dir() / "serve.toml").string()});
    }
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    CliRun r = run(args, c.env);
    EXPECT_ONE_ERROR_LINE(r, 64, c.phrase);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM WM10_ORDPREL"), "0");
  EXPECT_TRUE(wms->state()["Processes"].empty());
}

}  // namespace
}  // namespace kora::test
