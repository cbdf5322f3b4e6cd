// kora-wms reconcile: picking orders left in 0 or 1 settled with what the WMS
// holds under their master keys; resend --failed settles before it sends.
#include "cli/cli_fixture.h"
#include "cli/wms_processes.h"

namespace kora::test {
namespace {

using automation::Variant;

// The Reconcile tests write rows straight into WM10_ORDPREL. They stand for sends that stopped in
// state 0 or 1 and never reached a final state.
class Reconcile : public CliTest {
 protected:
  /// A picking order as a send cut short leaves it, recorded `minutesAgo`
  /// (the insertion time the database gives it otherwise).
  int32_t addOrder(int32_t company, int64_t numreg, int32_t state, std::string masterKey = {}, int minutesAgo = 20) {
    // By default the master key is numreg|company|1, the key a first send uses. For example,
    // addOrder(1, 500001, …) gives 500001|1|1.
    if (masterKey.empty()) masterKey = std::to_string(numreg) + "|" + std::to_string(company) + "|1";
    auto conn = db.connect();
    // WM10_DATAINS is set with SQLite's datetime('now', '-N minutes'), so minutesAgo controls
    // which orders pass --older-than. WM10_PROGINVIO is always 1.
    conn->execute(
        "INSERT INTO WM10_ORDPREL (WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_MASTERKEY, WM10_PROCESSOWMS, "
        "WM10_INDSTATO, WM10_PROGINVIO, WM10_DATAINS) VALUES (?, ?, ?, 'OUT', ?, 1, datetime('now', ?))",
        {Variant(company), Variant(std::to_string(numreg)), Variant(masterKey), Variant(state),
         Variant(std::to_string(-minutesAgo) + " minutes")},
        ado::adCmdText | ado::adExecuteNoRecords);
    // The new row's id is taken as the largest WM10_ID in the table.
    return automation::CLng(conn->execute("SELECT MAX(WM10_ID) FROM WM10_ORDPREL", ado::adCmdText)->value(size_t{0}));
  }
  // scalar returns text, so states are compared as strings such as "99".
  std::string stateOf(int32_t id) {
    return scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_ID = " + std::to_string(id));
  }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(Reconcile, EachAnswerOfTheWmsSettlesTheOrderItsWay) {
  WmsProcesses processes(*wms);
  struct Case {
    // Each case gets its own document, numreg 500001 + i. Its WMS process, if any, is created
    // under that document's first-send key.
    const char* wmsState;  // "" = nothing under the key
    int32_t stateBefore;
    const char* stateAfter;
    const char* wmsAfter;
    const char* decision;
  };
  // An order that the WMS holds as confirmed or picked becomes 2. A missing or voided process
  // gives 99. An open process is first voided at the WMS, then the order becomes 99.
  const Case cases[] = {
      {"confirmed", 1, "2", "confirmed", "set to 2 (transmitted)"},
      {"picked", 0, "2", "picked", "set to 2 (transmitted)"},
      {"", 1, "99", "unknown", "set to 99 (failed)"},
      {"voided", 1, "99", "voided", "set to 99 (failed)"},
      {"open", 1, "99", "voided", "voided the open process, set to 99 (failed)"},
  };
  std::vector<int32_t> ids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int64_t numreg = 500001 + static_cast<int64_t>(i);
    ids.push_back(addOrder(1, numreg, cases[i].stateBefore));
    // An empty wmsState is a C string whose first byte is '\0'. For it no process is created, so
    // the WMS has nothing under that key.
    if (*cases[i].wmsState) processes.make(std::to_string(numreg) + "|1|1", cases[i].wmsState);
  }
  // Left as they are: a master key that is not the order's, a company without the WMS.
  const int32_t malformed = addOrder(1, 500010, 1, "500010|1");
  // Company 2 has no active WMS integration, so its order stays in state 0.
  const int32_t noWms = addOrder(2, 500011, 0);
  // Only states 0 and 1 are reconciled. This state-2 order is never looked at, and its numreg must
  // not appear in the output.
  const int32_t transmitted = addOrder(1, 500012, 2);

  // --older-than 0 includes every age. Two orders left unsettled, neither because of a WMS
  // failure, give exit code 2.
  CliRun r = run({"--log", "reconcile.log", "reconcile", "--older-than", "0"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].wmsAfter);
    // 500001 + i rebuilds the same numreg that the setup loop gave case i.
    const std::string key = std::to_string(500001 + i) + "|1|1";
    EXPECT_EQ(stateOf(ids[i]), cases[i].stateAfter);
    // processes.stateOf answers "unknown" for a key with no process, which is the expected value
    // for the empty-WMS case.
    EXPECT_EQ(processes.stateOf(key), cases[i].wmsAfter);
    EXPECT_TRUE(has(r.out, cases[i].decision)) << r.out;
  }
  EXPECT_EQ(stateOf(malformed), "1");
  EXPECT_TRUE(has(r.out, "left in 1 (under way): its master key is not \"500010|1|1\"")) << r.out;
  EXPECT_EQ(stateOf(noWms), "0");
  EXPECT_TRUE(has(r.out, "left in 0 (recorded): the WMS integration is not active for company 2")) << r.out;
  EXPECT_EQ(stateOf(transmitted), "2");
  EXPECT_FALSE(has(r.out, "500012")) << r.out;
  // The five cases are settled. The malformed key and the company without the WMS make up the 2
  // left; the state-2 order is not counted.
  EXPECT_TRUE(has(r.out, "Summary: 5 settled, 2 left unsettled")) << r.out;
  // Each decision is logged at Info with its master key.
  const std::string log = readFile(dir() / "reconcile.log");
  // Both settled and unsettled orders are logged, tab-separated, at Info under component kora-wms
  // and category reconcile, each with its master key.
  for (const char* key : {"500001|1|1", "500005|1|1", "500010|1", "500011|2|1"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(has(log, "Info\tkora-wms\treconcile\tPicking order ") && has(log, "master key " + std::string(key)))
        << log;
  }

  // A second run finds only what was left.
  CliRun again = run({"reconcile", "--older-than", "0", "--json"});
  EXPECT_EQ(again.exitCode, 2) << again.err;
  auto out = nlohmann::json::parse(again.out);
  EXPECT_EQ(out["settled"], 0);
  EXPECT_EQ(out["left"], 2);
  ASSERT_EQ(out["orders"].size(), 2u);
  // The malformed order was inserted first, so it comes first. Its wms field is null because the
  // WMS was never asked about it.
  EXPECT_EQ(out["orders"][0]["masterKey"], "500010|1");
  EXPECT_EQ(out["orders"][0]["wms"], nullptr);
  EXPECT_EQ(out["orders"][0]["settled"], false);
}

TEST_F(Reconcile, AWmsThatCannotAnswerLeavesTheOrderAndExitsWith1) {
  WmsProcesses processes(*wms);
  struct Case {
    const char* what;
    const char* operation;  // the fault's operation; "" = the WMS is unreachable
    const char* kind;
    const char* says;
    // For "refused", times is 2. The client retries a refused answer on a new session, and that
    // retry must be refused too.
    int times = 1;  // how many answers in a row the fault takes
  };
  const Case cases[] = {
      {"server error", "ProcessState", "http500", "the WMS answered HTTP 500"},
      {"garbage", "ProcessState", "malformed", "not a JSON object"},
      {"connection dropped", "ProcessState", "drop", "the WMS gave no usable answer"},
      // A refusal is first taken for a session the WMS forgot: refused on a new one too.
      {"refused", "ProcessState", "refuse-auth", "refused the credentials", 2},
      {"void refused", "ProcessVoid", "http500", "its open process could not be voided"},
      {"unreachable", "", "", "the WMS could not be reached"},
  };
  // Each case uses a new numreg and key. Earlier cases end in state 99, so a later run does not
  // pick their orders up again.
  int64_t numreg = 600001;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = addOrder(1, numreg, 1);
    const std::string key = std::to_string(numreg++) + "|1|1";
    processes.make(key, "open");
    // A case with no operation points the companies at an unreachable address instead of injecting
    // a fault.
    if (*c.operation) processes.fault(c.operation, c.kind, c.times);
    else pointCompaniesAt("http://127.0.0.1:1");
    CliRun r = run({"reconcile", "--older-than", "0", "--company", "1"});
    // Whatever the WMS problem, the order stays in state 1, the process stays open, and the run
    // exits with 1.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "left in 1 (under way)") && has(r.out, c.says)) << r.out;
    EXPECT_EQ(stateOf(id), "1");
    EXPECT_EQ(processes.stateOf(key), "open");
    // Once the WMS answers, the same order is settled.
    pointCompaniesAt(wms->baseUrl());
    EXPECT_EQ(run({"reconcile", "--older-than", "0", "--company", "1"}).exitCode, 0);
    EXPECT_EQ(stateOf(id), "99");
  }
}

// Four orders aged 0, 5, 11 and 60 minutes. The 60-minute one belongs to company 2, so only its
// company keeps it out.
TEST_F(Reconcile, OnlyOrdersOlderThanTheLimitAndOfTheCompanyAreTouched) {
  const int32_t fresh = addOrder(1, 700001, 1, {}, 0);
  const int32_t fiveMinutes = addOrder(1, 700002, 1, {}, 5);
  const int32_t old = addOrder(1, 700003, 1, {}, 11);
  const int32_t otherCompany = addOrder(2, 700004, 1, {}, 60);

  // With the 10-minute default, only the 11-minute order of company 1 qualifies. It has no WMS
  // process, so it becomes 99.
  CliRun r = run({"reconcile", "--company", "1"});  // 10 minutes by default
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(stateOf(fresh), "1");
  EXPECT_EQ(stateOf(fiveMinutes), "1");
  EXPECT_EQ(stateOf(old), "99");
  EXPECT_EQ(stateOf(otherCompany), "1");

  // A 3-minute limit now takes the 5-minute order, while the order recorded just now is still too
  // new.
  EXPECT_EQ(run({"reconcile", "--company", "1", "--older-than", "3"}).exitCode, 0);
  EXPECT_EQ(stateOf(fiveMinutes), "99");
  EXPECT_EQ(stateOf(fresh), "1");

  CliRun none = run({"reconcile", "--company", "1", "--older-than", "3"});
  EXPECT_EQ(none.exitCode, 0);
  // Nothing old enough is left, but the fresh order in state 1 is counted as newer. The output
  // notes that --older-than 0 would include it.
  EXPECT_EQ(none.out,
            "No picking orders in state 0 or 1 older than 3 minutes in company 1.\n"
            "1 newer one not looked at: --older-than 0 includes them\n");
}

// A dry run still queries the WMS for each order, but it changes neither the local rows nor the
// WMS processes.
TEST_F(Reconcile, ADryRunAsksButChangesNothing) {
  WmsProcesses processes(*wms);
  const int32_t open = addOrder(1, 800001, 1);
  const int32_t confirmed = addOrder(1, 800002, 0);
  processes.make("800001|1|1", "open");
  processes.make("800002|1|1", "confirmed");

  CliRun r = run({"reconcile", "--older-than", "0", "--dry-run", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  auto out = nlohmann::json::parse(r.out);
  EXPECT_EQ(out["dryRun"], true);
  ASSERT_EQ(out["orders"].size(), 2u);
  // orders[0] is 800001, inserted first. Its open process leads to 99, although the void is only
  // announced, not made.
  EXPECT_EQ(out["orders"][0]["wms"], "open");
  EXPECT_EQ(out["orders"][0]["stateAfter"], 99);
  EXPECT_EQ(out["orders"][0]["applied"], false);
  EXPECT_EQ(out["orders"][0]["decision"], "would void the open process, then set to 99 (failed)");
  // A confirmed process leads to 2 even from state 0.
  EXPECT_EQ(out["orders"][1]["stateAfter"], 2);
  EXPECT_EQ(stateOf(open), "1");
  EXPECT_EQ(stateOf(confirmed), "0");
  EXPECT_EQ(processes.stateOf("800001|1|1"), "open");

  CliRun table = run({"reconcile", "--older-than", "0", "--dry-run"});
  EXPECT_TRUE(has(table.out, "Summary: 2 would be settled, 0 left unsettled (dry run: nothing changed)")) << table.out;
}

TEST_F(Reconcile, RefusesATableWithoutTheInsertionTime) {
  // The table as it was before the column came.
  auto conn = db.connect();
  // The table is rebuilt without WM10_DATAINS. Reconcile cannot tell the age of its rows without
  // that column.
  for (const char* sql : {"DROP TABLE WM10_ORDPREL",
                          "CREATE TABLE WM10_ORDPREL (WM10_ID INTEGER PRIMARY KEY AUTOINCREMENT, WM10_DITTA_CG18 INTEGER, "
                          "WM10_NUMREG_CO99 INTEGER, WM10_MASTERKEY TEXT, WM10_PROCESSOWMS TEXT, WM10_INDSTATO INTEGER, "
                          "WM10_PROGINVIO INTEGER)",
                          "INSERT INTO WM10_ORDPREL VALUES (1, 1, 900001, '900001|1|1', 'OUT', 1, 1)"})
    conn->execute(sql, ado::adCmdText | ado::adExecuteNoRecords);
  CliRun r = run({"reconcile", "--older-than", "0"});
  // The missing column is reported as a single error with exit code 2, before any order is
  // touched, so the row stays in 1.
  EXPECT_ONE_ERROR_LINE(r, 2, "WM10_ORDPREL has no WM10_DATAINS column");
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL"), "1");
}

TEST_F(Reconcile, HelpTellsTheDecisionsAndTheExitCodes) {
  // Wide enough that no line of the table below is wrapped.
  CliRun help = run({"reconcile", "--help"}, {"COLUMNS=300"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* part : {"--older-than", "--dry-run", "--json", "--company", "confirmed or picked  -> state 2",
                           "open (never confirmed) -> the process is voided in the WMS, then state 99",
                           "Exit codes: 0 every order settled", "1 some order left because the WMS"}) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(has(help.out, part)) << help.out;
  }
  // A negative --older-than is rejected as a usage error with exit code 64, and the message names
  // the option.
  EXPECT_ONE_ERROR_LINE(run({"reconcile", "--older-than", "-1"}), 64, "--older-than");
}

// Before sending a failed document again, resend --failed asks the WMS about the earlier process.
// This avoids creating the same process twice.
TEST_F(Reconcile, ResendFailedSetsAConfirmedProcessToTwoInsteadOfSendingItTwice) {
  WmsProcesses processes(*wms);
  // 1000001: the WMS confirmed it, but the answer was lost on the way back.
  processes.fault("InsertProcessConfirm", "drop");
  EXPECT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 1);
  // 1000005: its confirmation was refused, its process stays open.
  processes.fault("InsertProcessConfirm", "http500");
  EXPECT_EQ(run({"send", "--company", "1", "--numreg", "1000005"}).exitCode, 1);
  // Both sends failed locally, so there are exactly two failed orders, 1 and 2.
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 99"), "2");

  // 1000001 is found confirmed and set to 2 without a new order. 1000005's process was still open,
  // so it is sent as order 3, send 2.
  CliRun r = run({"resend", "--company", "1", "--failed"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "1000001 (DDT) skipped: the WMS holds its process confirmed (picking order 1, master key "
                         "1000001|1|1): set to 2 (transmitted), not sent again"))
      << r.out;
  EXPECT_TRUE(has(r.out, "1000005 (CLAVF) sent: picking order 3, send 2")) << r.out;
  // GROUP_CONCAT yields the single value "2", which proves 1000001 still has only one order row.
  EXPECT_EQ(scalar("SELECT GROUP_CONCAT(WM10_INDSTATO) FROM WM10_ORDPREL WHERE WM10_NUMREG_CO99 = 1000001"), "2");
  EXPECT_EQ(processes.stateOf("1000001|1|1"), "confirmed");
  // No second-send key ever reached the WMS for 1000001.
  EXPECT_EQ(processes.stateOf("1000001|1|2"), "unknown");

  // A failed document the WMS cannot be asked about is not sent.
  processes.fault("InsertProcessIni", "http500");
  EXPECT_EQ(run({"send", "--company", "1", "--numreg", "1000003"}).exitCode, 1);
  // When ProcessState fails, the earlier process cannot be checked. The document is then skipped
  // with exit code 1, and no order is written (the count stays 1).
  processes.fault("ProcessState", "http500");
  CliRun unsure = run({"resend", "--company", "1", "--failed"});
  EXPECT_EQ(unsure.exitCode, 1) << unsure.out;
  EXPECT_TRUE(has(unsure.out, "1000003 (LPINT) skipped: whether an earlier process reached the WMS is unknown"))
      << unsure.out;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_NUMREG_CO99 = 1000003"), "1");
}

}  // namespace
}  // namespace kora::test
