// Three service instances of four workers each share one database; one is
// killed (SIGKILL) in the middle of the run and started again. Every
// document ends with exactly one confirmed process and one order in 2, and
// every order is accounted for in the history.
#include <signal.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "cli/serve_fixture.h"

namespace kora::test {
namespace {

constexpr int kDocuments = KORA_SERVE_DOCUMENTS;
constexpr int64_t kFirst = 3000001;

class ServeInstances : public ServeTest {
 protected:
  void prepare() override {
    ServeTest::prepare();
    if (HasFatalFailure()) return;
    wms_ = std::make_unique<cli::DemoWms>(std::chrono::milliseconds(3));
    pointAt(wms_->baseUrl());
    // Only the generated documents are new; the test adds them once every
    // instance is up, so a slow start cannot leave one out.
    exec("DELETE FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = 1");
  }

  RunningCli instance(const std::string& name) {
    return start({"serve", "--company", "1", "--workers", "4", "--instance", name, "--interval", "1"},
                 {"KORA_SERVE_SETTLE_AFTER_SECONDS=0", "KORA_SERVE_RETRY_FIRST_SECONDS=1",
                  "KORA_SERVE_RETRY_JITTER=0", "KORA_LEASE_SECONDS=6"});
  }

  static bool startedServing(const RunningCli& r) {
    std::ifstream out(r.outFile);
    const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    return text.find(" kora-wms serve '") != std::string::npos;
  }

  int transmitted() { return count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2"); }
  int sentBy(const std::string& name) {
    return count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_INSTANCE = '" + name + "' AND WM12_OUTCOME = 'sent'");
  }
};

TEST_P(ServeInstances, AKilledInstancesDocumentsAreSettledAndSentByTheOthersExactlyOnce) {
  std::vector<RunningCli> runs{instance("a"), instance("b"), instance("c")};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  for (const auto& r : runs)
    while (!startedServing(r) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  addOneRowDocuments(*db_->connect(), kFirst, kDocuments);
  // Kill "b" once a quarter of the documents are out and it has sent some of
  // them itself, then start it again.
  while ((transmitted() < kDocuments / 4 || sentBy("b") == 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(runs[1].pid, SIGKILL);
  const CliRun killed = finishKoraWms(runs[1]);
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
  runs[1] = instance("b");
  while (transmitted() < kDocuments && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // SIGTERM is serve's to handle once it has said it started (a restarted
  // instance may still be starting when the others have sent everything).
  for (const auto& r : runs)
    while (!startedServing(r) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const auto& r : runs) ::kill(r.pid, SIGTERM);
  for (size_t i = 0; i < runs.size(); ++i) {
    const CliRun done = finishKoraWms(runs[i]);
    EXPECT_EQ(done.exitCode, 0) << "instance " << i << "\n" << done.out.substr(done.out.size() > 4000 ? done.out.size() - 4000 : 0) << done.err;
    EXPECT_NE(done.out.find("stopped"), std::string::npos);
  }

  // Per document: one confirmed process, one order in 2.
  expectEachSentOnce(registrationNumbers(kFirst, kDocuments));
  // Every order is in the history: with its own attempt (sent or failed),
  // or, cut short by the kill, with the settlement of its document. A send
  // the kill caught after its order reached 2 but before its attempt was
  // recorded leaves no row: at most one per worker of the killed instance.
  const std::string unrecorded =
      "FROM WM10_ORDPREL O WHERE NOT EXISTS (SELECT 1 FROM WM12_ATTEMPT A WHERE A.WM12_ID_WM10 = O.WM10_ID AND "
      "A.WM12_OUTCOME = CASE WHEN O.WM10_INDSTATO = 2 THEN 'sent' ELSE 'failed' END) AND NOT EXISTS (SELECT 1 FROM "
      "WM12_ATTEMPT S WHERE S.WM12_DITTA_CG18 = 1 AND S.WM12_NUMREG_CO99 = O.WM10_NUMREG_CO99 AND "
      "S.WM12_OUTCOME = 'settled')";
  EXPECT_EQ(count("SELECT COUNT(*) " + unrecorded + " AND O.WM10_INDSTATO <> 2"), 0);
  const int lost = count("SELECT COUNT(*) " + unrecorded + " AND O.WM10_INDSTATO = 2");
  EXPECT_LE(lost, 4);
  // One 'sent' row per document, but for those settled into 2 and those lost.
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'sent' AND WM12_SENDER = 'service'"),
            kDocuments - lost -
                count("SELECT COUNT(DISTINCT WM12_NUMREG_CO99) FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'settled' "
                      "AND NOT EXISTS (SELECT 1 FROM WM12_ATTEMPT T WHERE T.WM12_NUMREG_CO99 = "
                      "WM12_ATTEMPT.WM12_NUMREG_CO99 AND T.WM12_OUTCOME = 'sent')"));
  // All three took part.
  for (const char* name : {"a", "b", "c"}) EXPECT_GT(sentBy(name), 0) << name;
}

INSTANTIATE_TEST_SUITE_P(Engines, ServeInstances, allEngines(), engineName);

}  // namespace
}  // namespace kora::test
