// orders, void and wms-enabled, end to end.
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

// Each Orders test starts from two picking orders: order 1 for document 1000001, transmitted
// (state 2), and order 2 for 1000003, failed (state 99).
class Orders : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The first send succeeds, so it creates picking order 1 with master key 1000001|1|1.
    ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 0);
    // The fault is limited to one InsertProcessIni call. It makes only the next send fail, and
    // later sends in the tests reach the WMS normally.
    wms->injectFault("InsertProcessIni", "http500", 1);
    // A WMS failure still writes the order, in state 99, and exits with 1. It does not exit with
    // 2, because this is not a refusal made before anything is written.
    ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000003"}).exitCode, 1);
  }
};

// Rows come in ascending ID order, and the columns are padded to the widest value. Any change in
// spacing breaks this exact comparison.
TEST_F(Orders, TableListsEveryOrderOldestFirst) {
  CliRun r = run({"orders"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "ID  COMPANY  NUMREG   SEND  MASTER KEY   PROCESS   STATE\n"
            "1   1        1000001  1     1000001|1|1  PICK_OUT  2 transmitted\n"
            "2   1        1000003  1     1000003|1|1  TRANSFER  99 failed\n");
}

TEST_F(Orders, JsonHasOneObjectPerOrderWithItsFields) {
  CliRun r = run({"orders", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto list = nlohmann::json::parse(r.out);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2u);
  // The whole object is compared, so any extra or renamed key fails the test. numreg is a string,
  // while id, company, sendNumber and state are numbers.
  EXPECT_EQ(list[0], nlohmann::json::parse(R"({"id":1,"company":1,"numreg":"1000001","sendNumber":1,
      "masterKey":"1000001|1|1","process":"PICK_OUT","state":2,"stateName":"transmitted"})"));
  EXPECT_EQ(list[1]["state"], 99);
  EXPECT_EQ(list[1]["stateName"], "failed");
}

// Each case appends its filters after "orders --json" and lists the ids expected, in order. An
// empty list means no order matches.
TEST_F(Orders, FiltersCombine) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> ids;
  };
  // The "01000001" case expects a match with 1000001, so the numreg filter must not compare the
  // text literally. The last case shows that filters are combined with AND.
  const Case cases[] = {
      {{"--state", "99"}, {2}},
      {{"--numreg", "1000001"}, {1}},
      {{"--numreg", "01000001"}, {1}},
      {{"--company", "1", "--state", "2"}, {1}},
      {{"--company", "2"}, {}},
      {{"--numreg", "1000001", "--state", "99"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"orders", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Every case has at least two arguments, so c.args[1] (the first filter's value) always exists
    // and labels a failing case.
    SCOPED_TRACE(c.args[1]);
    CliRun r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<int> ids;
    // The conversion from o["id"] to int throws if an element has no numeric id.
    for (const auto& o : nlohmann::json::parse(r.out)) ids.push_back(o["id"]);
    EXPECT_EQ(ids, c.ids);
  }
  // With no match, the table form prints this sentence, while the JSON form prints an empty array.
  EXPECT_EQ(run({"orders", "--company", "2"}).out, "No picking orders.\n");
}

// Voiding needs --yes. It changes the local row to state 7 and also voids the process held by the
// reference WMS.
TEST_F(Orders, VoidSetsTheTransmittedOrderToSevenAtTheWmsToo) {
  CliRun r = run({"void", "--company", "1", "--numreg", "1000001", "--yes"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "document 1000001 voided (master key 1000001|1|1): picking order 1 is in state 7 (voided)\n");
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_ID = 1"), "7");
  EXPECT_EQ(wms->state()["Processes"][0]["State"], "voided");

  // Voided: nothing left to void; and the document can be sent again.
  CliRun again = run({"void", "--company", "1", "--numreg", "1000001", "--yes"});
  // After the void, 1000001 has no order in state 2, so a second void is refused with exit code 2
  // and a single error line.
  EXPECT_ONE_ERROR_LINE(again, 2, "has no transmitted picking order");
  // A voided order (state 7) does not count as sent, so a new send goes through without --force.
  EXPECT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 0);
}

// A second failure gives document 1000003 two failed orders (2 and 3). --latest keeps only the
// newest order of each document, and it also reports why that order failed.
TEST_F(Orders, LatestShowsEachDocumentsLatestOrderAndWhyItFailed) {
  // 1000003 fails a second time: two failed orders, one failing document.
  wms->injectFault("InsertProcessIni", "http500", 1);
  ASSERT_EQ(run({"resend", "--company", "1", "--failed"}).exitCode, 1);
  // Without --latest, both failed orders are listed.
  EXPECT_EQ(nlohmann::json::parse(run({"orders", "--state", "99", "--json"}).out).size(), 2u);
  auto latest = nlohmann::json::parse(run({"orders", "--latest", "--state", "99", "--json"}).out);
  ASSERT_EQ(latest.size(), 1u) << latest.dump();
  EXPECT_EQ(latest[0]["id"], 3);
  // With an injected http500, the reason code is link-down, and the reason text names the failed
  // operation.
  EXPECT_EQ(latest[0]["failure"]["reasonCode"], "link-down");
  EXPECT_NE(latest[0]["failure"]["reason"].get<std::string>().find("InsertProcessIni"), std::string::npos);
  // The failure time is written in UTC, with a trailing Z.
  EXPECT_TRUE(latest[0]["failure"]["at"].get<std::string>().ends_with("Z"));
  CliRun table = run({"orders", "--latest"});
  EXPECT_NE(table.out.find("FAILED (UTC), WHY"), std::string::npos) << table.out;
  // In the table, the padded state name is followed by the failure time, and after it come the
  // reason code and the reason.
  EXPECT_NE(table.out.find("99 failed      20"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("Z link-down: the WMS refused or failed: KORA_WMSWS InsertProcessIni"), std::string::npos)
      << table.out;

  // Sent again: no document is failing any more, though two orders failed.
  ASSERT_EQ(run({"resend", "--company", "1", "--failed"}).exitCode, 0);
  EXPECT_EQ(nlohmann::json::parse(run({"orders", "--state", "99", "--json"}).out).size(), 2u);
  // The older failed orders remain, but no document's latest order is failed, so --latest prints
  // the empty-result sentence.
  EXPECT_EQ(run({"orders", "--latest", "--state", "99"}).out, "No picking orders.\n");
}

// With --json, the void answer is one object. It carries the command, numreg, result, the picking
// order and the exit code.
TEST_F(Orders, VoidAnswersInJson) {
  CliRun r = run({"void", "--company", "1", "--numreg", "1000001", "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto out = nlohmann::json::parse(r.out);
  EXPECT_EQ(out["command"], "void");
  EXPECT_EQ(out["numreg"], "1000001");
  EXPECT_EQ(out["result"], "voided");
  EXPECT_EQ(out["pickingOrder"]["state"], 7);
  EXPECT_EQ(out["exitCode"], 0);

  // Refused by the WMS: the object says so, and so do the exit code and the error line.
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 0);
  // Port 1 on the loopback address is taken as a WMS that cannot be reached.
  pointCompaniesAt("http://127.0.0.1:1");
  CliRun refused = run({"void", "--company", "1", "--numreg", "1000001", "--yes", "--json"});
  // Even with --json, a failed void exits with 1, sets result to "wms-refused" and writes exactly
  // one line to stderr.
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_EQ(nlohmann::json::parse(refused.out)["result"], "wms-refused");
  EXPECT_EQ(refused.errLines().size(), 1u) << refused.err;
}

TEST_F(Orders, VoidOfAProcessTheWmsNoLongerOffersIsRefusedWithExitCode1) {
  // The WMS process id is read from the reference WMS's own state, so the admin endpoint can
  // address it.
  const std::string processId = wms->state()["Processes"][0]["ProcessId"];
  // The admin client's port is taken from the text after the last colon of the WMS base URL.
  httplib::Client admin("127.0.0.1", std::stoi(wms->baseUrl().substr(wms->baseUrl().rfind(':') + 1)));
  admin.set_basic_auth(wms->user(), wms->password());
  // Once the admin endpoint marks the process picked, the WMS no longer lets it be voided. The
  // local order must then stay in state 2.
  ASSERT_TRUE(admin.Post("/admin/processes/" + processId + "/picked"));
  CliRun r = run({"void", "--company", "1", "--numreg", "1000001", "--yes"});
  EXPECT_ONE_ERROR_LINE(r, 1, "the WMS does not let the process of document 1000001");
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_ID = 1"), "2");
}

TEST_F(Orders, VoidWithAnUnreachableWmsChangesNothingWithExitCode1) {
  // When the WMS cannot be reached, the void stops before any local change, and order 1 keeps
  // state 2.
  pointCompaniesAt("http://127.0.0.1:1");
  CliRun r = run({"void", "--company", "1", "--numreg", "1000001", "--yes"});
  EXPECT_ONE_ERROR_LINE(r, 1, "the WMS could not be asked");
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_ID = 1"), "2");
}

// This fixture adds nothing to CliTest: the wms-enabled tests need no orders.
class WmsEnabled : public CliTest {};

TEST_F(WmsEnabled, AnswersWithTheExitCode) {
  struct Case {
    const char* company;
    int exitCode;
    const char* out;
  };
  // Only company 1 has the integration active. The exit code is 0 for active and 1 for not active,
  // in both text and JSON form.
  const Case cases[] = {
      {"1", 0, "The WMS integration is active for company 1.\n"},
      {"2", 1, "The WMS integration is not active for company 2.\n"},
      {"3", 1, "The WMS integration is not active for company 3.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.company);
    CliRun r = run({"wms-enabled", "--company", c.company});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    CliRun json = run({"wms-enabled", "--company", c.company, "--json"});
    EXPECT_EQ(json.exitCode, c.exitCode);
    // The JSON answer is compared whole. active is derived from the expected exit code, so the two
    // cannot disagree.
    EXPECT_EQ(nlohmann::json::parse(json.out),
              (nlohmann::json{{"company", std::stoi(c.company)}, {"active", c.exitCode == 0}, {"exitCode", c.exitCode}}));
  }
  // A query that fails answers "not active" too.
  db.connect()->execute("DROP TABLE WM00_CONFIG", ado::adCmdText | ado::adExecuteNoRecords);
  EXPECT_EQ(run({"wms-enabled", "--company", "1"}).exitCode, 1);
}

}  // namespace
}  // namespace kora::test
