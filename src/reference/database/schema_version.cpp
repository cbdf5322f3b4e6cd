#include "database/schema_version.h"

#include "automation/conversions.h"
#include "automation/error.h"
#include "database/server_database.h"
#include "embedded/embedded.h"

namespace kora::database {

namespace {

constexpr long kNoRecords = ado::adCmdText | ado::adExecuteNoRecords;

bool answers(ado::Connection& connection, std::string_view query) {
  try {
    connection.execute(query, ado::adCmdText);
    return true;
  } catch (const automation::Error&) {
    return false;
  }
}

void runScript(ado::Connection& connection, std::string_view script) {
  if (connection.engine() == ado::Engine::SqlServer) {
    for (auto batch : tsqlBatches(script)) connection.execute(batch, kNoRecords);
  } else {
    connection.execute(script, kNoRecords);
  }
}

}  // namespace

std::string_view upgradeScript(ado::Engine engine, int to) {
  const bool sqlite = engine == ado::Engine::Sqlite, postgres = engine == ado::Engine::Postgres;
  switch (to) {
    case 2: return sqlite ? embedded::upgrade2_sqlite : postgres ? embedded::upgrade2_postgresql : embedded::upgrade2_tsql;
    case 3: return sqlite ? embedded::upgrade3_sqlite : postgres ? embedded::upgrade3_postgresql : embedded::upgrade3_tsql;
    default: break;
  }
  throw automation::Error(5, "no upgrade step to schema version " + std::to_string(to));
}

int schemaVersion(ado::Connection& connection) {
  if (!answers(connection, "SELECT WM10_ID FROM WM10_ORDPREL WHERE 1 = 0")) return 0;
  try {
    auto rs = connection.execute("SELECT MAX(WM99_VERSION) FROM WM99_SCHEMA", ado::adCmdText);
    if (rs->eof()) return 1;
    const auto v = rs->value(size_t{0});
    return v.isNull() ? 1 : automation::CLng(v);
  } catch (const automation::Error&) {
    return 1;
  }
}

std::vector<std::string> upgradeBlockers(ado::Connection& connection, int to) {
  std::vector<std::string> blockers;
  if (to != 2) return blockers;
  auto rs = connection.execute(
      "SELECT WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_ID FROM WM10_ORDPREL WHERE WM10_INDSTATO IN (0, 1) "
      "AND EXISTS (SELECT 1 FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = WM10_ORDPREL.WM10_DITTA_CG18 "
      "AND O.WM10_NUMREG_CO99 = WM10_ORDPREL.WM10_NUMREG_CO99 AND O.WM10_INDSTATO IN (0, 1) "
      "AND O.WM10_ID <> WM10_ORDPREL.WM10_ID) ORDER BY 1, 2, 3",
      ado::adCmdText);
  std::string company, numreg, ids;
  auto flush = [&] {
    if (ids.empty()) return;
    blockers.push_back("document " + numreg + " of company " + company +
                       " has more than one picking order in state 0 or 1 (" + ids +
                       "): settle them with 'kora-wms reconcile --company " + company + " --numreg " + numreg + "'");
  };
  for (; !rs->eof(); rs->moveNext()) {
    const std::string c = automation::CStr(rs->value(size_t{0})), n = automation::CStr(rs->value(size_t{1}));
    if (c != company || n != numreg) {
      flush();
      company = c;
      numreg = n;
      ids.clear();
    }
    ids += (ids.empty() ? "picking orders " : ", ") + automation::CStr(rs->value(size_t{2}));
  }
  flush();
  return blockers;
}

int upgradeSchema(ado::Connection& connection) {
  const int found = schemaVersion(connection);
  if (found == 0)
    throw automation::Error(5, "the database has no WM10_ORDPREL table: it is not an ERP database of this product");
  for (int to = found + 1; to <= kSchemaVersion; ++to) {
    connection.execute("BEGIN TRANSACTION", kNoRecords);
    try {
      runScript(connection, upgradeScript(connection.engine(), to));
      connection.execute("COMMIT TRANSACTION", kNoRecords);
    } catch (...) {
      try {
        connection.execute("ROLLBACK TRANSACTION", kNoRecords);
      } catch (const automation::Error&) {
        // The failure being raised says more than a failed rollback.
      }
      throw;
    }
  }
  return found;
}

}  // namespace kora::database
