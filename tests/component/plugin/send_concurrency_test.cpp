// Sends of one document from several processes at once: one runs at a time
// (the database refuses a second live order, and that send writes nothing),
// and every send that runs gets a number of its own, so no two picking
// orders share a master key.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "plugin/send_fixture.h"
#include "support/recording_wms_client.h"

namespace kora::test {
namespace {

constexpr int kProcesses = 8;
constexpr int kSendsEach = 25;

/// One sender process with its own connection and plug-in; returns how many
/// of its sends neither ended in a transmitted picking order nor were
/// refused because another was under way.
int sender(const TempDatabase& db) {
  RecordingWmsClass wms;
  auto log = std::make_shared<RecordingLog>();
  com::ScopedClass logClass(external::kSrvLogProgId, [log] { return log; });
  FixedDecryption decryption{kWmsPassword};
  auto conn = db.connect();
  auto regDoc = std::make_shared<DocumentRegDoc>();
  regDoc->load(*conn, 1, "1000004");
  plugin::CLSWM_PLUGINREGDOC plugin;
  com::ObjectPtr c = conn, rd = regDoc, active = com::makeBag({});
  com::ObjectPtr company = com::makeBag({{"CompanyCode", Variant(int32_t{1})}});
  if (!plugin.ICLSMG_REGDOCVERT_Initialize(Variant(db.connectionString()), c, rd, active, company, 0)) return kSendsEach;
  int failed = 0;
  for (int n = 0; n < kSendsEach; ++n) {
    try {
      if (!plugin.SendDocumentToWMS()) ++failed;
    } catch (const automation::Error& e) {
      if (plugin.lastSendOutcome().kind == plugin::SendOutcome::Kind::UnderWay && !plugin.lastSendOutcome().wroteOrder())
        continue;
      std::fprintf(stderr, "send: %s\n", e.what());
      ++failed;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "send: %s\n", e.what());
      ++failed;
    }
  }
  return failed;
}

class SendConcurrency : public EngineTest {};

TEST_P(SendConcurrency, OneSendOfADocumentRunsAtATimeAndEachGetsItsOwnNumber) {
  TempDatabase db(true, GetParam());
  storeWmsPassword(*db.connect());
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(sender(db));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "sends that failed in one process";
  }
  auto conn = db.connect();
  auto rs = conn->execute("SELECT COUNT(*), COUNT(DISTINCT WM10_PROGINVIO), COUNT(DISTINCT WM10_MASTERKEY), "
                          "COUNT(CASE WHEN WM10_INDSTATO = 2 THEN WM10_ID END), MAX(WM10_PROGINVIO) FROM WM10_ORDPREL",
                          ado::adCmdText);
  // Counts are whole numbers of the engine's own width: compared as numbers.
  const int32_t total = automation::CLng(rs->value(size_t{0}));
  EXPECT_GT(total, 0);
  EXPECT_LE(total, kProcesses * kSendsEach);
  EXPECT_EQ(automation::CLng(rs->value(size_t{1})), total) << "duplicate send numbers";
  EXPECT_EQ(automation::CLng(rs->value(size_t{2})), total) << "duplicate master keys";
  EXPECT_EQ(automation::CLng(rs->value(size_t{3})), total);
  EXPECT_EQ(automation::CLng(rs->value(size_t{4})), total) << "numbers run from 1 without gaps";
}

INSTANTIATE_TEST_SUITE_P(Engines, SendConcurrency, allEngines(), engineName);

}  // namespace
}  // namespace kora::test
