// The controls of the commands over many documents (send --pending and
// resend --failed): dry run, limit, the stop after link failures in a row,
// reasons grouped, the exit-code rule, JSON, and the command line's own log
// line per send.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

class BatchControls : public CliTest {
 protected:
  // Four pending documents of the demo (1000001, 1000003, 1000004, 1000005) and six more.
  void SetUp() override {
    CliTest::SetUp();
    addOneRowDocuments(*db.connect(), 2000001, 6);
  }
  int count(const std::string& table) { return std::stoi(scalar("SELECT COUNT(*) FROM " + table)); }
  size_t processesAtWms() { return wms->state()["Processes"].size(); }
};

TEST_F(BatchControls, DryRunListsWhatWouldBeSentAndWritesNothing) {
  CliRun pending = run({"send", "--company", "1", "--pending", "--dry-run", "--limit", "3"});
  EXPECT_EQ(pending.exitCode, 0) << pending.out << pending.err;
  for (const char* line :
       {"10 pending documents in company 1; the first 3 taken (--limit) (dry run: nothing is sent or written).\n",
        "1000001 (DDT) would be sent: no picking order yet, and type DDT is sent automatically",
        "Summary: 3 would be sent (dry run: nothing sent or written)"})
    EXPECT_NE(pending.out.find(line), std::string::npos) << line << "\n" << pending.out;
  EXPECT_EQ(pending.out.find("1000005"), std::string::npos) << pending.out;

  // A failed document: the dry run says which order failed and why.
  wms->injectFault("InsertProcessIni", "http500", 1);
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 1);
  CliRun failed = run({"resend", "--company", "1", "--failed", "--dry-run"});
  EXPECT_EQ(failed.exitCode, 0) << failed.err;
  EXPECT_NE(failed.out.find("1000001 (DDT) would be sent: its latest picking order 1 failed (state 99); at 20"),
            std::string::npos)
      << failed.out;
  EXPECT_NE(failed.out.find("InsertProcessIni"), std::string::npos) << failed.out;

  EXPECT_EQ(count("WM10_ORDPREL"), 1);
  EXPECT_EQ(count("WM12_ATTEMPT"), 1);
  EXPECT_EQ(count("WM11_LEASE"), 0);
  EXPECT_EQ(processesAtWms(), 0u);
}

TEST_F(BatchControls, LimitSendsOnlyTheFirstDocuments) {
  CliRun r = run({"send", "--company", "1", "--pending", "--limit", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Summary: 2 sent, 0 failed, 0 skipped\n"), std::string::npos) << r.out;
  EXPECT_EQ(count("WM10_ORDPREL"), 2);
  EXPECT_NE(run({"send", "--company", "1", "--pending", "--dry-run"}).out.find("8 pending documents"),
            std::string::npos);
}

TEST_F(BatchControls, AnUnreachableWmsStopsTheRunAfterKLinkFailuresAndExits1) {
  pointCompaniesAt("http://127.0.0.1:1");
  CliRun r = run({"send", "--company", "1", "--pending", "--max-link-failures", "3"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // Three orders failed, the other seven documents were not touched.
  EXPECT_EQ(count("WM10_ORDPREL"), 3);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 99"), "3");
  EXPECT_NE(r.out.find("Summary: 0 sent, 3 failed, 0 skipped, 7 not attempted (the WMS cannot be reached (3 link "
                       "failures in a row); run again once it answers)\n"),
            std::string::npos)
      << r.out;
  // One reason, said once with its count and the documents it hit.
  EXPECT_NE(r.out.find("Failed:\n  3 documents: the WMS refused or failed: KORA_WMSWS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n    1000001 (DDT), 1000003 (LPINT), 1000004 (LPCLP)\n"), std::string::npos) << r.out;

  // Once the WMS answers again, the failed ones are resent and the rest sent.
  pointCompaniesAt(wms->baseUrl());
  EXPECT_EQ(run({"resend", "--company", "1", "--failed"}).exitCode, 0);
  CliRun rest = run({"send", "--company", "1", "--pending"});
  EXPECT_EQ(rest.exitCode, 0) << rest.out;
  EXPECT_EQ(processesAtWms(), 10u);
}

TEST_F(BatchControls, AnUnusablePasswordStopsAtOnceWithoutWritingAnOrder) {
  db.connect()->execute("UPDATE WM00_CONFIG SET WM00_WAPASSWORD = ''", ado::adCmdText | ado::adExecuteNoRecords);
  CliRun r = run({"send", "--company", "1", "--pending", "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(count("WM10_ORDPREL"), 0);
  const auto out = nlohmann::json::parse(r.out);
  EXPECT_EQ(out["counts"]["skipped"], 1);
  EXPECT_EQ(out["counts"]["notAttempted"], 9);
  EXPECT_EQ(out["stopped"]["code"], "no-password");
  EXPECT_EQ(out["documents"][0]["reasonCode"], "no-password");
  EXPECT_EQ(out["exitCode"], 1);
}

// Which documents fail how decides the run's exit code: an outage is 1
// whatever else happened, a document's own failure 2, and a run that sent
// all it could 0, however many documents it had to leave for lasting reasons.
TEST_F(BatchControls, TheExitCodeTellsAnOutageFromADocumentFailureFromARunThatSentAllItCould) {
  struct Case {
    const char* name;
    const char* operation;  // the WMS call that goes wrong once, if any
    const char* fault;
    bool lastingSkip;  // a document of a type sent automatically in a warehouse outside the WMS
    int exitCode;
  };
  const Case cases[] = {
      {"all sent", nullptr, nullptr, false, 0},
      {"a lasting skip only", nullptr, nullptr, true, 0},
      {"a document refused", "InsertProcessIni", "malformed", true, 2},
      {"the link down once", "InsertProcessConfirm", "http500", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every document new again, to a WMS that holds none of them.
    db.connect()->execute("DELETE FROM WM10_ORDPREL", ado::adCmdText | ado::adExecuteNoRecords);
    wms = std::make_unique<cli::DemoWms>();
    pointCompaniesAt(wms->baseUrl());
    db.connect()->execute(std::string("UPDATE WM02_LISTEWMS SET WM02_INDINVIO = ") + (c.lastingSkip ? "0" : "1") +
                              " WHERE WM02_CODDOCUM_MG36 = 'DDTOD'",
                          ado::adCmdText | ado::adExecuteNoRecords);
    if (c.operation) wms->injectFault(c.operation, c.fault, 1);
    CliRun r = run({"send", "--company", "1", "--pending", "--json"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["exitCode"], c.exitCode);
  }
}

TEST_F(BatchControls, JsonShapesOfTheBatchAndOfOneDocument) {
  wms->injectFault("InsertProcessIni", "http500", 1);
  CliRun one = run({"send", "--company", "1", "--numreg", "1000001", "--json"});
  EXPECT_ONE_ERROR_LINE(one, 1, "document 1000001 was not sent");
  const auto failed = nlohmann::json::parse(one.out);
  EXPECT_EQ(failed["command"], "send");
  EXPECT_EQ(failed["numreg"], "1000001");
  EXPECT_EQ(failed["result"], "failed");
  EXPECT_EQ(failed["reasonCode"], "link-down");
  EXPECT_EQ(failed["pickingOrder"]["state"], 99);
  EXPECT_EQ(failed["pickingOrder"]["stateName"], "failed");
  EXPECT_EQ(failed["exitCode"], 1);

  CliRun batch = run({"resend", "--company", "1", "--failed", "--json"});
  EXPECT_EQ(batch.exitCode, 0) << batch.err;
  const auto out = nlohmann::ordered_json::parse(batch.out);
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"command", "company", "dryRun", "startedAt", "finishedAt", "found", "limit",
                                            "documents", "counts", "stopped", "reasons", "exitCode"}));
  EXPECT_EQ(out["command"], "resend --failed");
  EXPECT_TRUE(out["startedAt"].get<std::string>().ends_with("Z")) << out["startedAt"];
  EXPECT_EQ(out["documents"][0]["result"], "sent");
  EXPECT_EQ(out["documents"][0]["pickingOrder"]["sendNumber"], 2);
  EXPECT_EQ(out["counts"]["sent"], 1);
  EXPECT_TRUE(out["stopped"].is_null());
}

TEST_F(BatchControls, EachSendIsLoggedWithItsDocumentMasterKeyOutcomeAndDuration) {
  const auto log = dir() / "sends.log";
  ASSERT_EQ(run({"--log", log.string(), "send", "--company", "1", "--numreg", "1000001"}).exitCode, 0);
  wms->injectFault("InsertProcessIni", "http500", 1);
  ASSERT_EQ(run({"--log", log.string(), "send", "--company", "1", "--numreg", "1000003"}).exitCode, 1);
  const std::string text = readFile(log);
  EXPECT_NE(text.find("Info\tkora-wms\tsend\tDocument 1000001 (DDT) of company 1: sent; master key 1000001|1|1, "
                      "picking order 1 in state 2; "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Info\tkora-wms\tsend\tDocument 1000003 (LPINT) of company 1: failed: the WMS refused or failed"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" ms\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(wms->password()), std::string::npos);
}

}  // namespace
}  // namespace kora::test
