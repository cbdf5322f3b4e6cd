// Several senders on one database at once: `send --pending` runs, `send
// --numreg` runs of one document, `resend --failed` and `reconcile
// --older-than 0` beside them, against a WMS slow enough for their windows
// to overlap. Every document ends with exactly one confirmed process and one
// order in 2, and no run reports an order it did not write.
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "cli/cli_fixture.h"
#include "support/engines.h"
#include "support/temp_folder.h"

namespace kora::test {
namespace {

constexpr int kDocuments = KORA_RACE_DOCUMENTS;
constexpr int64_t kFirst = 2000001;

class OneLiveProcess : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    KORA_SKIP_UNLESS_AVAILABLE(GetParam());
    db_ = std::make_unique<TempDatabase>(true, GetParam());
    wms_ = std::make_unique<cli::DemoWms>(std::chrono::milliseconds(3));
    auto conn = db_->connect();
    conn->execute("UPDATE WM00_CONFIG SET WM00_WABASEURL = ?, WM00_WAPASSWORD = ?",
                  {automation::Variant(wms_->baseUrl()), automation::Variant(qrvcrypt::encrypt(wms_->password(), key_))},
                  ado::adCmdText | ado::adExecuteNoRecords);
    // Only the generated documents are pending: the demo's are sent or unsendable.
    conn->execute("DELETE FROM WM02_LISTEWMS WHERE WM02_DITTA_CG18 = 1 AND WM02_CODDOCUM_MG36 <> 'DDT'",
                  ado::adCmdText | ado::adExecuteNoRecords);
    conn->execute("DELETE FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = 1 AND DO11_DOCUM_MG36 = 'DDT'",
                  ado::adCmdText | ado::adExecuteNoRecords);
    addOneRowDocuments(*conn, kFirst, kDocuments);
    folder_.emplace("kora-race");
  }

  /// kora-wms on the test database, started.
  RunningCli start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::string db = db_->connectionString();
    if (GetParam() == Engine::Postgres) {
      db = db.substr(0, db.find(";PWD="));
      env.push_back(std::string("KORA_DB_PASSWORD=") + std::getenv("KORA_TEST_POSTGRES_PASSWORD"));
    } else {
      db = db_->path().string();
    }
    args.insert(args.begin(), {"--db", db});
    env.push_back("KORA_QRVCRYPT_KEY=" + key_);
    return startKoraWms(folder_->path(), args, env);
  }

  std::unique_ptr<TempDatabase> db_;
  std::unique_ptr<cli::DemoWms> wms_;
  std::string key_ = cli::randomHex(16);
  std::optional<TempFolder> folder_;  // made once the engine is there
};

TEST_P(OneLiveProcess, ConcurrentSendersSendEachDocumentExactlyOnce) {
  // The first confirmations fail, so that resend has failed documents to
  // take while the others still send.
  wms_->injectFault("InsertProcessConfirm", "http500", 6);
  const std::string contested = std::to_string(kFirst + kDocuments / 2);
  std::vector<RunningCli> runs;
  std::vector<std::string> kinds;
  auto add = [&](const std::string& kind, std::vector<std::string> args, std::vector<std::string> env = {}) {
    runs.push_back(start(std::move(args), std::move(env)));
    kinds.push_back(kind);
  };
  for (int i = 0; i < 4; ++i) add("pending", {"send", "--company", "1", "--pending"});
  for (int i = 0; i < 8; ++i) add("numreg", {"send", "--company", "1", "--numreg", contested});
  for (int i = 0; i < 3; ++i) add("resend", {"resend", "--company", "1", "--failed"});
  // Reconcile with no minimum age: only the senders' leases keep it off
  // their documents.
  for (int i = 0; i < 3; ++i)
    add("reconcile", {"reconcile", "--company", "1", "--older-than", "0"}, {"KORA_SETTLE_MIN_AGE_S=0"});

  std::vector<CliRun> done;
  done.reserve(runs.size());
  for (const auto& r : runs) done.push_back(finishKoraWms(r));

  // Whatever failed for good is sent again once the race is over.
  CliRun last = finishKoraWms(start({"resend", "--company", "1", "--failed"}));
  ASSERT_TRUE(last.exitCode == 0) << last.out << last.err;

  // What each run says it wrote: never an order another run reports, and
  // only orders that exist in the state it says.
  std::set<std::string> reported;
  int skipped = 0, refused = 0;
  const std::regex sentLine(R"((\d+) \(DDT\) (sent|failed): .*picking order (\d+), send \d+, master key [^,]+, state (\d+))");
  for (size_t i = 0; i < done.size(); ++i) {
    SCOPED_TRACE(kinds[i] + " run " + std::to_string(i) + ":\n" + done[i].out + done[i].err);
    EXPECT_TRUE(done[i].exitCode == 0 || done[i].exitCode == 1 || done[i].exitCode == 2);
    for (auto it = std::sregex_iterator(done[i].out.begin(), done[i].out.end(), sentLine); it != std::sregex_iterator();
         ++it) {
      const std::string id = (*it)[3];
      EXPECT_TRUE(reported.insert(id).second) << "order " << id << " reported twice";
      auto rs = db_->connect()->execute("SELECT WM10_NUMREG_CO99, WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_ID = " + id,
                                        ado::adCmdText);
      ASSERT_FALSE(rs->eof());
      EXPECT_EQ(automation::CStr(rs->value(size_t{0})), std::string((*it)[1]));
    }
    for (const char* phrase : {"sent meanwhile by another sender", "claimed by another sender", "left alone"}) {
      for (size_t at = done[i].out.find(phrase); at != std::string::npos; at = done[i].out.find(phrase, at + 1))
        ++skipped;
    }
    if (kinds[i] == "numreg" && done[i].exitCode != 0) ++refused;
  }

  // Per document: one confirmed process, one order in 2.
  std::map<std::string, int> confirmed, transmitted;
  const auto wmsState = wms_->state();
  for (const auto& p : wmsState["Processes"]) {
    const std::string key = p["MasterKey"];
    if (p["State"] == "confirmed") ++confirmed[key.substr(0, key.find('|'))];
  }
  auto rs = db_->connect()->execute(
      "SELECT WM10_NUMREG_CO99, COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2 GROUP BY WM10_NUMREG_CO99",
      ado::adCmdText);
  for (; !rs->eof(); rs->moveNext())
    transmitted[automation::CStr(rs->value(size_t{0}))] = automation::CLng(rs->value(size_t{1}));
  int duplicated = 0, lost = 0;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string n = std::to_string(kFirst + i);
    if (confirmed[n] > 1 || transmitted[n] > 1) ++duplicated;
    if (confirmed[n] == 0 || transmitted[n] == 0) ++lost;
    EXPECT_EQ(confirmed[n], 1) << n;
    EXPECT_EQ(transmitted[n], 1) << n;
  }
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(lost, 0);
  // The race happened: some runs found documents taken by others.
  EXPECT_GT(skipped + refused, 0);
  std::cout << "[ counts   ] documents " << kDocuments << ", duplicated " << duplicated << ", lost " << lost
            << ", skips " << skipped << ", --numreg runs that did not send " << refused << ", orders reported " << reported.size()
            << "\n";
}

INSTANTIATE_TEST_SUITE_P(Engines, OneLiveProcess, allEngines(), engineName);

}  // namespace
}  // namespace kora::test
