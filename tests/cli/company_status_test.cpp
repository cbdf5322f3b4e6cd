// `status` without a document: each company at a glance, its counts equal
// to the database's.
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

class CompanyStatus : public CliTest {
 protected:
  // 1000001 sent; 1000003 failed twice; 1000004 failed, then sent again;
  // 1000005 new.
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 0);
    wms->injectFault("InsertProcessIni", "http500", 2);
    ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000003"}).exitCode, 1);
    ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000004"}).exitCode, 1);
    // 1000003 fails again (order 4), 1000004 is sent (order 5).
    wms->injectFault("InsertProcessIni", "http500", 1);
    ASSERT_EQ(run({"resend", "--company", "1", "--failed"}).exitCode, 1);
  }
  int64_t count(const std::string& where) {
    return std::stoll(scalar("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_DITTA_CG18 = 1 AND " + where));
  }
};

TEST_F(CompanyStatus, CountsFailuresAndTheLastSendMatchTheDatabase) {
  CliRun r = run({"status", "--company", "1", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto out = nlohmann::json::parse(r.out);
  EXPECT_TRUE(out["generatedAt"].get<std::string>().ends_with("Z"));
  ASSERT_EQ(out["companies"].size(), 1u);
  const auto& c = out["companies"][0];
  EXPECT_EQ(c["active"], true);
  EXPECT_EQ(c["wms"]["verdict"], "answers");
  for (const auto& s : c["ordersByState"])
    EXPECT_EQ(s["count"].get<int64_t>(), count("WM10_INDSTATO = " + std::to_string(s["state"].get<int>()))) << s;
  int64_t orders = 0;
  for (const auto& s : c["ordersByState"]) orders += s["count"].get<int64_t>();
  EXPECT_EQ(orders, count("1 = 1"));
  EXPECT_EQ(c["pendingDocuments"], 1);  // 1000005
  ASSERT_EQ(c["failedDocuments"].size(), 1u) << c.dump(2);
  const auto& failed = c["failedDocuments"][0];
  EXPECT_EQ(failed["numreg"], "1000003");
  EXPECT_EQ(failed["failuresSinceLastSent"], 2);
  EXPECT_EQ(failed["needsAttention"], false);
  EXPECT_EQ(failed["lastFailure"]["reasonCode"], "link-down");
  EXPECT_EQ(failed["pickingOrder"]["state"], 99);
  EXPECT_EQ(c["lastSent"]["numreg"], "1000004");
  EXPECT_EQ(c["lastSent"]["action"], "resend");
}

TEST_F(CompanyStatus, TextSaysWhatFailedAndWhetherTheWmsAnswers) {
  CliRun r = run({"status", "--company", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line : {"Company 1: the WMS integration is active; the WMS answers\n",
                           "  Documents: 1 waiting to be sent; by their latest order: 2 transmitted (2), 1 failed (99)\n",
                           "  Last sent: 20", ", document 1000004, picking order 5 (the command line, user ",
                           "  Failed documents: 1; send them again with 'kora-wms resend --company 1 --failed'\n",
                           "    1000003  4      20", "link-down: the WMS refused or failed"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

  // Every company with settings, without asking the WMS; then a WMS that does not answer.
  CliRun all = run({"status", "--no-wms"});
  EXPECT_NE(all.out.find("Company 1: the WMS integration is active\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("\n\nCompany 2: the WMS integration is not active\n"), std::string::npos) << all.out;
  pointCompaniesAt("http://127.0.0.1:1");
  CliRun down = run({"status", "--company", "1", "--json"});
  EXPECT_EQ(nlohmann::json::parse(down.out)["companies"][0]["wms"]["verdict"], "down") << down.out;

  EXPECT_ONE_ERROR_LINE(run({"status", "--company", "9"}), 2, "company 9 has no WMS settings");
}

}  // namespace
}  // namespace kora::test
