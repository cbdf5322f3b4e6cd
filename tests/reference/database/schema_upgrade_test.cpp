// The schema's upgrade steps on each engine: a database of version 1 is
// brought to the current version in one transaction per step; data a step
// cannot take is named first, and a step that fails changes nothing.
#include <gtest/gtest.h>

#include <optional>

#include "ado/connection.h"
#include "automation/conversions.h"
#include "automation/error.h"
#include "database/schema_version.h"
#include "support/engines.h"
#include "support/temp_database.h"

namespace kora::database {
namespace {

using test::Engine;

constexpr long kNoRecords = ado::adCmdText | ado::adExecuteNoRecords;

class SchemaUpgrade : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    KORA_SKIP_UNLESS_AVAILABLE(GetParam());
    db_.emplace(true, GetParam());
    conn = db_->connect();
    // Back to version 1: the ERP tables only.
    for (const char* drop :
         {"DROP INDEX WM10_ORDPREL_LIVE", "DROP TABLE WM11_LEASE", "DROP TABLE WM99_SCHEMA", "DROP TABLE WM12_ATTEMPT"})
      conn->execute(drop, kNoRecords);
  }

  bool hasTable(const std::string& table) {
    try {
      conn->execute("SELECT COUNT(*) FROM " + table, ado::adCmdText);
      return true;
    } catch (const automation::Error&) {
      return false;
    }
  }

  void addOrder(int64_t numreg, int32_t send, int32_t state) {
    conn->execute("INSERT INTO WM10_ORDPREL (WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_MASTERKEY, WM10_PROCESSOWMS, "
                  "WM10_INDSTATO, WM10_PROGINVIO) VALUES (1, " + std::to_string(numreg) + ", '" +
                      std::to_string(numreg) + "|1|" + std::to_string(send) + "', 'P', " + std::to_string(state) +
                      ", " + std::to_string(send) + ")",
                  kNoRecords);
  }

  std::optional<test::TempDatabase> db_;
  ado::ConnectionPtr conn;
};

TEST_P(SchemaUpgrade, AVersionOneDatabaseIsBroughtToTheCurrentVersionKeepingItsData) {
  addOrder(900001, 1, 2);
  ASSERT_EQ(schemaVersion(*conn), 1);
  EXPECT_TRUE(upgradeBlockers(*conn, 2).empty());
  EXPECT_EQ(upgradeSchema(*conn), 1);
  EXPECT_EQ(schemaVersion(*conn), kSchemaVersion);
  EXPECT_TRUE(hasTable("WM11_LEASE"));
  EXPECT_TRUE(hasTable("WM12_ATTEMPT"));
  EXPECT_EQ(automation::CLng(conn->execute("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_NUMREG_CO99 = 900001",
                                           ado::adCmdText)
                                 ->value(size_t{0})),
            1);
  // Now one document can have only one order in 0 or 1.
  addOrder(900002, 1, 1);
  try {
    addOrder(900002, 2, 0);
    ADD_FAILURE() << "a second live order was stored";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), -2147217873);
  }
  // Upgrading again does nothing.
  EXPECT_EQ(upgradeSchema(*conn), kSchemaVersion);
}

TEST_P(SchemaUpgrade, OrdersBreakingTheOneLiveOrderRuleAreNamedAndTheFailedStepChangesNothing) {
  addOrder(900003, 1, 1);
  addOrder(900003, 2, 0);
  addOrder(900004, 1, 1);  // alone: fine
  const auto blockers = upgradeBlockers(*conn, 2);
  ASSERT_EQ(blockers.size(), 1u);
  EXPECT_NE(blockers[0].find("document 900003 of company 1"), std::string::npos) << blockers[0];
  EXPECT_NE(blockers[0].find("kora-wms reconcile --company 1 --numreg 900003"), std::string::npos) << blockers[0];

  // Run anyway, the step fails on its index and is rolled back whole.
  EXPECT_THROW(upgradeSchema(*conn), automation::Error);
  EXPECT_EQ(schemaVersion(*conn), 1);
  EXPECT_FALSE(hasTable("WM11_LEASE"));

  conn->execute("UPDATE WM10_ORDPREL SET WM10_INDSTATO = 99 WHERE WM10_NUMREG_CO99 = 900003 AND WM10_PROGINVIO = 1",
                kNoRecords);
  EXPECT_TRUE(upgradeBlockers(*conn, 2).empty());
  upgradeSchema(*conn);
  EXPECT_EQ(schemaVersion(*conn), kSchemaVersion);
}

TEST_P(SchemaUpgrade, ADatabaseWithoutTheErpTablesIsVersionZero) {
  conn->execute("DROP TABLE WM10_ORDPREL", kNoRecords);
  EXPECT_EQ(schemaVersion(*conn), 0);
  EXPECT_THROW(upgradeSchema(*conn), automation::Error);
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaUpgrade, test::allEngines(), test::engineName);

}  // namespace
}  // namespace kora::database
