// send and resend, end to end: the built kora-wms against the demo database
// and the reference WMS.
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

// The Send tests run the real command against the demo database and check both the local order
// table and the reference WMS.
class Send : public CliTest {
 protected:
  std::string orderState(int id) {
    return scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_ID = " + std::to_string(id));
  }
  // The count is taken from the reference WMS's own state, so it counts processes that actually
  // arrived there.
  size_t processesAtWms() { return wms->state()["Processes"].size(); }
};

// The first send gives picking order 1, send 1, and master key numreg|company|send. The WMS then
// holds a confirmed process.
TEST_F(Send, OneDocumentReachesTheWmsAndItsOrderIsTransmitted) {
  CliRun r = run({"send", "--company", "1", "--numreg", "1000001"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "1000001 (DDT) sent: picking order 1, send 1, master key 1000001|1|1, state 2 (transmitted)\n");
  // A successful send writes nothing to stderr.
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_EQ(orderState(1), "2");
  auto state = wms->state();
  ASSERT_EQ(state["Processes"].size(), 1u);
  EXPECT_EQ(state["Processes"][0]["MasterKey"], "1000001|1|1");
  EXPECT_EQ(state["Processes"][0]["State"], "confirmed");
}

// A document whose latest order is in state 2 counts as sent. A new send is refused with exit code
// 2, the error names --force, and the WMS still holds one process.
TEST_F(Send, ADocumentThatCountsAsSentIsRefusedUnlessForced) {
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000003"}).exitCode, 0);
  CliRun again = run({"send", "--company", "1", "--numreg", "1000003"});
  EXPECT_ONE_ERROR_LINE(again, 2, "document 1000003 counts as sent (picking order 1 in state 2)");
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(processesAtWms(), 1u);

  // A forced send writes order 2 with send number 2, so its master key ends in |2 and the WMS gets
  // a second process.
  CliRun forced = run({"send", "--company", "1", "--numreg", "1000003", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(forced.out.find("picking order 2, send 2, master key 1000003|1|2, state 2"), std::string::npos)
      << forced.out;
  EXPECT_EQ(processesAtWms(), 2u);
}

// States 0 and 1 block a send even with --force, because the earlier attempt may have reached the
// WMS. The error points to reconcile instead.
TEST_F(Send, AnOrderLeftRecordedOrUnderWayIsRefusedEvenForcedAndNamesTheReconcile) {
  for (int state : {0, 1}) {
    SCOPED_TRACE(state);
    db.connect()->execute(
        "INSERT INTO WM10_ORDPREL (WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_MASTERKEY, WM10_PROCESSOWMS, "
        "WM10_INDSTATO, WM10_PROGINVIO) VALUES (1, 1000004, '1000004|1|1', 'SUBCONTRACT_OUT', " +
            std::to_string(state) + ", 1)",
        ado::adCmdText | ado::adExecuteNoRecords);
    for (bool force : {false, true}) {
      std::vector<std::string> args{"send", "--company", "1", "--numreg", "1000004"};
      if (force) args.push_back("--force");
      CliRun r = run(args);
      EXPECT_ONE_ERROR_LINE(r, 2, "still in state " + std::to_string(state));
      EXPECT_NE(r.err.find("may have reached the WMS; settle it with 'kora-wms reconcile --company 1 --numreg 1000004'"),
                std::string::npos)
          << r.err;
    }
    // The row is removed, so the state-1 iteration starts from an empty table.
    db.connect()->execute("DELETE FROM WM10_ORDPREL", ado::adCmdText | ado::adExecuteNoRecords);
  }
  EXPECT_EQ(processesAtWms(), 0u);
}

// These refusals happen before any order is written, so each ends with exit code 2 and "no picking
// order written".
TEST_F(Send, NothingSentSaysWhyAndWritesNoOrder) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--numreg", "1000002"}, "it has rows in a warehouse the WMS does not run (90)"},
      // The stored type of 1000001 sent as a type that has no WM02_LISTEWMS row.
      {{"--numreg", "1000001", "--doc", "NOPE"}, "NOPE"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"send", "--company", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // c.args[1] is the numreg value, which labels a failing case.
    SCOPED_TRACE(c.args[1]);
    CliRun r = run(args);
    EXPECT_ONE_ERROR_LINE(r, 2, c.reason);
    EXPECT_NE(r.out.find("not sent: no picking order written"), std::string::npos) << r.out;
  }
  // No case may leave a row or a WMS process behind.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM WM10_ORDPREL"), "0");
  EXPECT_EQ(processesAtWms(), 0u);
}

TEST_F(Send, ADocumentWithoutGoodsRowsIsNotSent) {
  // Once every body row of 1000004 has DO30_INDTIPORIGA 1, send finds no goods rows and refuses.
  db.connect()->execute("UPDATE DO30_DOCCORPO SET DO30_INDTIPORIGA = 1 WHERE DO30_NUMREG_CO99 = 1000004",
                        ado::adCmdText | ado::adExecuteNoRecords);
  CliRun r = run({"send", "--company", "1", "--numreg", "1000004"});
  EXPECT_ONE_ERROR_LINE(r, 2, "it has no goods rows to send");
}

// An unreachable WMS does not prevent the order from being written: it is recorded as order 1 in
// state 99, with exit code 1.
TEST_F(Send, AnUnreachableWmsFailsTheOrderWithExitCode1) {
  pointCompaniesAt("http://127.0.0.1:1");
  CliRun r = run({"send", "--company", "1", "--numreg", "1000001"});
  EXPECT_ONE_ERROR_LINE(r, 1, "document 1000001 was not sent: the WMS refused or failed: KORA_WMSWS");
  EXPECT_EQ(r.out, "1000001 (DDT) failed: picking order 1, send 1, master key 1000001|1|1, state 99 (failed)\n");
  EXPECT_EQ(orderState(1), "99");
}

// A refusal of the body call, after earlier calls succeeded, also leaves the order in 99 and gives
// one error line that names the operation.
TEST_F(Send, AWmsThatRefusesTheProcessFailsTheOrderWithExitCode1) {
  wms->injectFault("InsertProcessBody", "http500", 1);
  CliRun r = run({"send", "--company", "1", "--numreg", "1000005"});
  EXPECT_ONE_ERROR_LINE(r, 1, "InsertProcessBody");
  EXPECT_EQ(orderState(1), "99");
  // The password the client used never shows.
  EXPECT_EQ(r.err.find(wms->password()), std::string::npos);
  EXPECT_EQ(r.out.find(wms->password()), std::string::npos);
}

TEST_F(Send, PendingSendsEachConfiguredDocumentOnceAndSummarises) {
  // 1000002's type is sent automatically here, so that the run meets a
  // document it cannot send.
  db.connect()->execute("UPDATE WM02_LISTEWMS SET WM02_INDINVIO = 0 WHERE WM02_CODDOCUM_MG36 = 'DDTOD'",
                        ado::adCmdText | ado::adExecuteNoRecords);
  // 1000005 was sent before: not pending.
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000005"}).exitCode, 0);
  // Documents 1000001 to 1000004 are pending. 1000002 is skipped for warehouse 90 but still
  // counted, and the exit code stays 0.
  CliRun r = run({"send", "--company", "1", "--pending"});
  // 1000002 cannot be sent (warehouse 90) until its data change: counted
  // and shown, but the run sent all it could.
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("4 pending documents in company 1.\n"), std::string::npos) << r.out;
  for (const char* line : {"1000001 (DDT) sent: picking order 2,", "1000002 (DDTOD) skipped: it has rows in a warehouse",
                           "1000003 (LPINT) sent:", "1000004 (LPCLP) sent:",
                           "Summary: 3 sent, 0 failed, 1 skipped\n",
                           "Skipped (no picking order written):\n  1000002 (DDTOD): it has rows"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("1000005"), std::string::npos) << r.out;
  // The WMS holds 1000005's process plus the three sent by this run.
  EXPECT_EQ(processesAtWms(), 4u);

  // Sent ones are no longer pending; the skipped one still is.
  CliRun again = run({"send", "--company", "1", "--pending"});
  // The count uses the singular "document" when only one is pending.
  EXPECT_NE(again.out.find("1 pending document in company 1."), std::string::npos) << again.out;
}

TEST_F(Send, PendingTakesOnlyNewDocumentsOfTypesSentAutomatically) {
  // 1000001 failed once, 1000003 was voided, 1000002's type is sent on
  // demand: none of them is new.
  wms->injectFault("InsertProcessIni", "http500", 1);
  // The failed send leaves 1000001 with an order in 99, so it is not new and --pending does not
  // take it.
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 1);
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000003"}).exitCode, 0);
  // Setting state 7 directly marks 1000003 voided, which also makes it not new.
  db.connect()->execute("UPDATE WM10_ORDPREL SET WM10_INDSTATO = 7 WHERE WM10_NUMREG_CO99 = 1000003",
                        ado::adCmdText | ado::adExecuteNoRecords);
  CliRun r = run({"send", "--company", "1", "--pending"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("2 pending documents in company 1.\n"), std::string::npos) << r.out;
  // None of the three documents excluded above may appear in the run's output.
  for (const char* other : {"1000001", "1000002", "1000003"}) EXPECT_EQ(r.out.find(other), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Summary: 2 sent, 0 failed, 0 skipped"), std::string::npos) << r.out;
}

TEST_F(Send, PendingWithAFailingWmsExitsWith1AndListsTheReasons) {
  // Deleting 1000002's header removes it from the pending documents, so the run has no document to
  // skip.
  db.connect()->execute("DELETE FROM DO11_DOCTESTATA WHERE DO11_NUMREG_CO99 = 1000002",
                        ado::adCmdText | ado::adExecuteNoRecords);
  wms->injectFault("InsertProcessConfirm", "http500", 1);
  CliRun r = run({"send", "--company", "1", "--pending"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // The one confirmation fault hits the first document sent, 1000001. The summary lists it under
  // Failed with the WMS reason, and the exit code is 1.
  EXPECT_NE(r.out.find("Summary: 3 sent, 1 failed, 0 skipped\nFailed:\n  1000001 (DDT): the WMS refused or failed: "
                       "KORA_WMSWS InsertProcessConfirm failed"),
            std::string::npos)
      << r.out;
}

TEST_F(Send, ResendFailedSendsTheDocumentsWhoseLatestOrderFailed) {
  // A fault count of 2 fails both of the next two sends, giving orders 1 and 2 in state 99.
  wms->injectFault("InsertProcessIni", "http500", 2);
  EXPECT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 1);
  EXPECT_EQ(run({"send", "--company", "1", "--numreg", "1000005"}).exitCode, 1);

  // 1000005 is dated 2026-12-05, 1000001 2026-12-01.
  CliRun since = run({"resend", "--company", "1", "--failed", "--since", "2026-12-02"});
  EXPECT_EQ(since.exitCode, 0) << since.out << since.err;
  EXPECT_NE(since.out.find("1 failed document in company 1 dated from 2026-12-02."), std::string::npos) << since.out;
  EXPECT_NE(since.out.find("1000005 (CLAVF) sent: picking order 3, send 2, master key 1000005|1|2"),
            std::string::npos)
      << since.out;

  CliRun rest = run({"resend", "--company", "1", "--failed"});
  EXPECT_EQ(rest.exitCode, 0) << rest.out;
  // The remaining failed document gets the next order id, 4, again with send 2.
  EXPECT_NE(rest.out.find("1000001 (DDT) sent: picking order 4, send 2"), std::string::npos) << rest.out;
  EXPECT_NE(rest.out.find("Summary: 1 sent, 0 failed, 0 skipped"), std::string::npos) << rest.out;

  CliRun none = run({"resend", "--company", "1", "--failed"});
  EXPECT_EQ(none.exitCode, 0);
  // Once every failed document's latest order has succeeded, resend reports that nothing is left.
  EXPECT_EQ(none.out, "No failed documents in company 1.\n");
}

TEST_F(Send, TraceSqlHoldsEveryCommandOfOneSendExactly) {
  const auto trace = dir() / "trace.jsonl";
  CliRun r = run({"--trace-sql", trace.string(), "send", "--company", "1", "--numreg", "1000004"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The trace must match the stored expected file byte for byte, so any change in SQL text,
  // parameters or options alters it.
  const std::string expected = readFile(std::string(KORA_TEST_DATA_DIR) + "/cli/send_1000004.trace.jsonl");
  // An empty expected text would let an empty trace pass the comparison below.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(readFile(trace), expected);
  // Each line is an object with exactly text, params and options.
  std::istringstream lines(expected);
  for (std::string line; std::getline(lines, line);) {
    // ordered_json keeps keys in the order they were written, so begin().key() is the first key of
    // the line.
    auto json = nlohmann::ordered_json::parse(line);
    ASSERT_EQ(json.size(), 3u) << line;
    EXPECT_EQ(json.begin().key(), "text");
    EXPECT_TRUE(json["params"].is_array());
    EXPECT_TRUE(json["options"].is_number_integer());
  }
}

TEST_F(Send, LogFileGetsTheComponentsLinesAtTheChosenLevel) {
  const auto log = dir() / "logs" / "kora.log";
  // The log goes to a file in a logs subfolder. With --log-level Debug, Debug lines must appear
  // and Trace lines must not.
  CliRun r = run({"--log", log.string(), "--log-level", "Debug", "send", "--company", "1", "--numreg", "1000004"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = readFile(log);
  EXPECT_NE(text.find("\tDebug\tWMS_KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOC\t"), std::string::npos) << text;
  EXPECT_EQ(text.find("\tTrace\t"), std::string::npos);
  EXPECT_EQ(text.find(wms->password()), std::string::npos);
}

}  // namespace
}  // namespace kora::test
