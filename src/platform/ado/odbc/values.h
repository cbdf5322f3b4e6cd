#pragma once

#include "ado/odbc/sql_headers.h"

#include <deque>
#include <string>
#include <vector>

#include "ado/dialect/translate.h"
#include "ado/odbc/handles.h"
#include "ado/recordset.h"

namespace kora::ado::odbc {

/// The values bound to the `?` marks of one execution, held until it ends.
class Parameters {
 public:
  /// A literal of the command text (integers and text as text of unstated
  /// type, decimals as NUMERIC), or the caller's value it names.
  void add(const dialect::Binding& binding, const std::vector<Variant>& callerValues);
  /// A caller's value: Null / Empty as NULL, Booleans and integers as
  /// INTEGER (BIGINT past 32 bits), Single / Double as DOUBLE, Decimal as
  /// NUMERIC text (exact), Date as TIMESTAMP, text as wide VARCHAR.
  void add(const Variant& value);
  /// Binds them to marks 1..n of `stmt`.
  void bind(SQLHSTMT stmt, const Secret& secret);

 private:
  struct Slot {
    SQLSMALLINT cType = SQL_C_SBIGINT;
    SQLSMALLINT sqlType = SQL_BIGINT;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    int64_t integer = 0;
    double real = 0;
    std::basic_string<SQLWCHAR> text;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQLLEN indicator = 0;
  };
  Slot& integer(int64_t v);
  Slot& text(std::string_view utf8, SQLSMALLINT sqlType);
  std::deque<Slot> slots_;  // addresses stay put while the statement holds them
};

/// How one result column is read.
struct Column {
  std::string name;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  VarType subtype = VarType::Empty;
};

/// The columns of the current result of `stmt` (none for a statement that
/// returns no rows).
std::vector<Column> describe(SQLHSTMT stmt, const Secret& secret);

/// Column `index` (0-based) of the current row: integers as Long (Decimal
/// beyond 32 bits), DECIMAL / NUMERIC as Decimal, floating types as Double,
/// date and time types as Date, BIT as Boolean, text as String, NULL as Null.
Variant readCell(SQLHSTMT stmt, size_t index, const Column& column, const Secret& secret);

}  // namespace kora::ado::odbc
