#pragma once
// What both checks benchmarks examine, whichever database is behind them.
#include <memory>
#include <string>
#include <vector>

#include "ado/connection.h"
#include "null_log.h"

namespace kora::bench {

inline constexpr int kRows = 10'000;

/// Gives the tables the checks read four WMS warehouses (01 to 04) of
/// company 1 and causal 201, which moves no stock.
inline void fillCheckedTables(ado::Connection& conn) {
  for (const char* wh : {"01", "02", "03", "04"})
    conn.execute(std::string("INSERT INTO WM01_DEPOSITIWMS VALUES (1, '") + wh + "')", 129);
  conn.execute("INSERT INTO MG51_CAUSMAG VALUES (201, 'c')", 129);
  conn.execute("INSERT INTO MG51_CAUSMAGAGP VALUES (201, 1, 0)", 129);
}

/// A header on warehouse 01 with causal 201 and a kRows-row body over the
/// four warehouses in turn: every row is examined.
struct CheckedDocument {
  ado::RecordsetPtr header = std::make_shared<ado::Recordset>();
  ado::RecordsetPtr body = std::make_shared<ado::Recordset>();
  std::vector<std::string> warehouses;  ///< each body row's, for the hand-written loops

  CheckedDocument() {
    using automation::Variant;
    using automation::VarType;
    header->appendField("DO11_CODDEP", VarType::String);
    header->appendField("DO11_CAUSMAG_MG51", VarType::Long);
    header->open();
    header->addRow({Variant("01"), Variant(int32_t{201})});
    body->appendField("DO30_DITTA_CG18", VarType::Long);
    body->appendField("DO30_CODDEP_MG58", VarType::String);
    body->appendField("DO30_CAUSMAG_MG51", VarType::Long);
    body->open();
    for (int i = 0; i < kRows; ++i) {
      warehouses.push_back("0" + std::to_string(1 + i % 4));
      body->addRow({Variant(int32_t{1}), Variant(warehouses.back()), Variant(int32_t{201})});
    }
  }
};

}  // namespace kora::bench
