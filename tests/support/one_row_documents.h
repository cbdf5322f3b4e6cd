#pragma once

#include <cstdint>
#include <string>

#include "ado/connection.h"

namespace kora::test {

/// Adds `count` registered delivery notes of company 1 from `first` on,
/// each with one goods row in warehouse 01, in one transaction.
inline void addOneRowDocuments(ado::Connection& conn, int64_t first, int count) {
  conn.execute("BEGIN TRANSACTION", ado::adCmdText | ado::adExecuteNoRecords);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(first + i);
    conn.execute("INSERT INTO DO11_DOCTESTATA VALUES (1, " + n +
                     ", 'DDT', 10, 0, 0, 1001, '2026-12-01', 123, '1', 'x', '01', 101, 'REP1')",
                 ado::adCmdText | ado::adExecuteNoRecords);
    conn.execute("INSERT INTO DO30_DOCCORPO VALUES (1, " + n +
                     ", 1, 10, 0, 'ART-100', 'ROSSO', 'PZ', 'KG', 10, 2.5, '01', 101, NULL)",
                 ado::adCmdText | ado::adExecuteNoRecords);
  }
  conn.execute("COMMIT TRANSACTION", ado::adCmdText | ado::adExecuteNoRecords);
}

}  // namespace kora::test
