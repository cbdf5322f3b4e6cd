// Crash safety: sends killed with SIGKILL at each point of the send, then
// `reconcile`, then `resend --failed`; every document must end with exactly
// one confirmed live process in the WMS and one picking order in state 2 for
// it. Each point is reached by an event, never by a time: the WMS holds an
// answer after doing the operation, or the test holds the database's write
// lock while the send waits to record its outcome.
#include <signal.h>
#include <sys/wait.h>
#include <sqlite3.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "cli/cli_fixture.h"
#include "cli/wms_processes.h"

#ifndef KORA_CRASH_KILLS_PER_POINT
#define KORA_CRASH_KILLS_PER_POINT 40
#endif

namespace kora::test {
namespace {

using nlohmann::json;

// Kills per point: the build's (fewer under the sanitizers), or the
// environment's KORA_CRASH_KILLS_PER_POINT for a longer run by hand.
int killsPerPoint() {
  if (const char* env = std::getenv("KORA_CRASH_KILLS_PER_POINT")) {
    const int n = std::atoi(env);
    if (n > 0) return n;
  }
  return KORA_CRASH_KILLS_PER_POINT;
}

// The demo documents of company 1 that the WMS takes, copied afresh for
// each kill: with lots and serial numbers, an internal transfer, goods to
// and back from a subcontractor.
constexpr int64_t kSourceDocuments[] = {1000001, 1000003, 1000004, 1000005};
constexpr const char* kDocumentTables[] = {"DO11_DOCTESTATA",  "DO30_DOCCORPO", "DO18_DATICONSEGNA",
                                           "DO41_PROGETTIRIGA", "DO46_FASIRIGA", "DO52_LOTTIMATRICOLE",
                                           "DO47_VERSCONTOLAV"};

/// A raw SQLite handle on the test's database: the copies of the documents
/// and the write lock that stops a send before its state update.
class RawDatabase {
 public:
  explicit RawDatabase(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
    sqlite3_busy_timeout(db_, 60'000);
  }
  ~RawDatabase() { sqlite3_close(db_); }
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string why = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(why + " in " + sql);
    }
  }
  std::vector<std::string> column(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    std::vector<std::string> out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    return out;
  }

  /// Copies a document, all its tables, under a new registration number.
  void copyDocument(int64_t from, int64_t to) {
    for (const std::string table : kDocumentTables) {
      const std::string prefix = table.substr(0, 4);
      std::string names, values;
      for (const auto& name : column("SELECT name FROM pragma_table_info('" + table + "')")) {
        names += (names.empty() ? "" : ", ") + name;
        values += (values.empty() ? "" : ", ") + (name == prefix + "_NUMREG_CO99" ? std::to_string(to) : name);
      }
      exec("INSERT INTO " + table + " (" + names + ") SELECT " + values + " FROM " + table + " WHERE " + prefix +
           "_NUMREG_CO99 = " + std::to_string(from));
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

/// The points of a send where it is killed.
enum class KillPoint { AfterInsertion, BetweenBodyCalls, AfterConfirm, BeforeStateUpdate };

struct PointCase {
  KillPoint point;
  const char* name;
};

std::string pointName(const ::testing::TestParamInfo<PointCase>& info) { return info.param.name; }

/// What one document ended with.
struct Account {
  int confirmed = 0;     ///< live confirmed (or picked) processes in the WMS
  int transmitted = 0;   ///< picking orders in state 2
  int unsettled = 0;     ///< picking orders left in 0 or 1
  bool keysAgree = false;  ///< the order in 2 names the confirmed process
};

class CrashSafety : public CliTest, public ::testing::WithParamInterface<PointCase> {
 protected:
  /// Waits for an event (polled); false when it does not come, e.g.
  /// because the child has ended first.
  template <class Done>
  static bool waitFor(Done done, pid_t child) {
    // A generous bound for a loaded machine and the sanitizers; the test
    // never depends on how fast anything is.
    for (int i = 0; i < 30'000; ++i) {
      if (done()) return true;
      // An ended child is noticed but not reaped: its pid stays its own.
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
        return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  int64_t holdsReached(const std::string& operation) const {
    return wms->state()["Holds"]["Reached"].value(operation, int64_t{0});
  }

  /// One send of document `numreg`, killed at `point`.
  void sendAndKill(KillPoint point, int64_t numreg, int kill) {
    WmsProcesses admin(*wms);
    // After the insertion: alternately before the WMS knows the process
    // (its session opened) and once it is open with no rows.
    std::string held = "InsertProcessIni";
    if (point == KillPoint::AfterInsertion && kill % 2 == 1) held = "Initialize";
    if (point == KillPoint::BetweenBodyCalls) held = "InsertProcessBody";
    if (point == KillPoint::AfterConfirm || point == KillPoint::BeforeStateUpdate) held = "InsertProcessConfirm";
    const int64_t before = holdsReached(held);
    admin.fault(held, "hold");

    const auto trace = dir() / ("trace-" + std::to_string(numreg) + ".jsonl");
    RunningCli child = start({"--trace-sql", trace.string(), "send", "--company", "1", "--numreg",
                              std::to_string(numreg)});
    ASSERT_NE(child.pid, 0);
    const bool reached = waitFor([&] { return holdsReached(held) > before; }, child.pid);
    std::optional<RawDatabase> locker;
    bool atUpdate = true;
    if (reached && point == KillPoint::BeforeStateUpdate) {
      // The confirmation is done and held: take the write lock, let the
      // answer go, and wait until the send starts its update to 2 (the
      // trace gets each command before it runs) and blocks on the lock.
      locker.emplace(db.path());
      locker->exec("BEGIN IMMEDIATE");
      ASSERT_EQ(admin.admin("POST", "/admin/holds/release"), 200);
      atUpdate = waitFor([&] { return readFile(trace).find(R"(SET\r\n   WM10_INDSTATO = 2\r\n)") != std::string::npos; },
                         child.pid);
    }
    ::kill(child.pid, SIGKILL);
    CliRun killed = finishKoraWms(child);
    if (locker) locker->exec("ROLLBACK");
    EXPECT_EQ(admin.admin("POST", "/admin/holds/release"), 200);
    EXPECT_EQ(admin.admin("DELETE", "/admin/faults"), 204);
    ASSERT_TRUE(reached && atUpdate) << "document " << numreg << " never reached the kill point; it ended with "
                                     << killed.exitCode << ":\n" << killed.out << killed.err;
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.out << killed.err;
  }

  /// Per document: its processes in the WMS and its picking orders.
  std::map<int64_t, Account> accounts(const std::vector<int64_t>& documents) {
    std::map<int64_t, Account> out;
    std::map<int64_t, std::set<std::string>> liveKeys;
    for (int64_t d : documents) out[d];
    const json state = wms->state();
    for (const auto& p : state["Processes"]) {
      const std::string key = p["MasterKey"];
      const int64_t numreg = std::stoll(key.substr(0, key.find('|')));
      const std::string wmsState = p["State"];
      if (out.count(numreg) && (wmsState == "confirmed" || wmsState == "picked")) {
        ++out[numreg].confirmed;
        liveKeys[numreg].insert(key);
      }
    }
    auto rs = db.connect()->execute("SELECT WM10_NUMREG_CO99, WM10_INDSTATO, WM10_MASTERKEY FROM WM10_ORDPREL",
                                    ado::adCmdText);
    for (; !rs->eof(); rs->moveNext()) {
      const int64_t numreg = std::stoll(automation::CStr(rs->value(size_t{0})));
      const int32_t state = automation::CLng(rs->value(size_t{1}));
      if (!out.count(numreg)) continue;
      Account& a = out[numreg];
      if (state == 0 || state == 1) ++a.unsettled;
      if (state == 2) {
        ++a.transmitted;
        a.keysAgree = liveKeys[numreg].count(automation::CStr(rs->value(size_t{2}))) == 1;
      }
    }
    return out;
  }
};

TEST_P(CrashSafety, EveryKilledSendEndsWithExactlyOneConfirmedProcess) {
  const PointCase& c = GetParam();
  const int kills = killsPerPoint();
  std::vector<int64_t> documents;
  {
    RawDatabase raw(db.path());
    for (int k = 0; k < kills; ++k) {
      documents.push_back(3000001 + k);
      raw.copyDocument(kSourceDocuments[k % std::size(kSourceDocuments)], documents.back());
    }
  }
  for (int k = 0; k < kills; ++k) {
    ASSERT_NO_FATAL_FAILURE(sendAndKill(c.point, documents[k], k)) << "kill " << k + 1;
  }
  const auto afterKills = accounts(documents);

  // As it would be some minutes later: the orders are old enough to settle,
  // and the killed senders' leases no longer count (their processes are gone).
  CliRun reconciled = run({"reconcile", "--company", "1", "--older-than", "0", "--json"}, {"KORA_SETTLE_MIN_AGE_S=0"});
  ASSERT_EQ(reconciled.exitCode, 0) << reconciled.out << reconciled.err;
  std::map<std::string, int> decisions;
  const json report = json::parse(reconciled.out);
  for (const auto& o : report["orders"]) {
    const std::string wmsSaid = o["wms"].is_string() ? o["wms"].get<std::string>() : "(no answer)";
    ++decisions[wmsSaid + " -> " + std::to_string(o["stateAfter"].get<int>())];
  }
  CliRun resent = run({"resend", "--company", "1", "--failed"});
  ASSERT_EQ(resent.exitCode, 0) << resent.out << resent.err;

  int lost = 0, duplicated = 0, left = 0, wrongOrders = 0, confirmedAfterKills = 0, leftAfterKills = 0;
  for (const auto& [numreg, a] : accounts(documents)) {
    SCOPED_TRACE("document " + std::to_string(numreg));
    lost += a.confirmed == 0;
    duplicated += a.confirmed > 1;
    left += a.unsettled;
    wrongOrders += a.transmitted != 1 || !a.keysAgree;
    EXPECT_EQ(a.confirmed, 1);
    EXPECT_EQ(a.transmitted, 1);
    EXPECT_TRUE(a.keysAgree);
    EXPECT_EQ(a.unsettled, 0);
  }
  for (const auto& [numreg, a] : afterKills) {
    confirmedAfterKills += a.confirmed;
    leftAfterKills += a.unsettled;
  }

  std::string decided;
  for (const auto& [what, n] : decisions) decided += (decided.empty() ? "" : ", ") + what + ": " + std::to_string(n);
  std::cout << "[crash] point \"" << c.name << "\": " << kills << " kills; after the kills " << leftAfterKills
            << " orders in 0/1 and " << confirmedAfterKills << " confirmed processes; reconcile (WMS -> state) "
            << decided << "; documents " << documents.size() << ", lost " << lost << ", duplicated " << duplicated
            << ", orders left in 0/1 " << left << ", documents without exactly one matching order in 2 "
            << wrongOrders << "\n"
            << std::flush;
  RecordProperty("kills", kills);
  RecordProperty("lost", lost);
  RecordProperty("duplicated", duplicated);
  RecordProperty("left_in_0_or_1", left);
  RecordProperty("reconcile", decided);
  EXPECT_EQ(leftAfterKills, kills);  // every kill left its order in 0 or 1
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashSafety,
                         ::testing::Values(PointCase{KillPoint::AfterInsertion, "AfterTheInsertion"},
                                           PointCase{KillPoint::BetweenBodyCalls, "BetweenBodyCalls"},
                                           PointCase{KillPoint::AfterConfirm, "AfterTheConfirm"},
                                           PointCase{KillPoint::BeforeStateUpdate, "BeforeTheStateUpdate"}),
                         pointName);

}  // namespace
}  // namespace kora::test
