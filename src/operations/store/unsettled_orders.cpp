/*
 * Reads WM10_ORDPREL picking orders for reconciliation and moves their states. The listing and the
 * count of newer orders build their WHERE clause through one shared helper, so both apply the same
 * states, age test and company. Each order's age is an SQL expression computed by the database
 * (its clock minus the insertion time), never by this machine's clock. A state move is a
 * compare-and-set on the state the caller read earlier.
 */
#include "store/unsettled_orders.h"

#include "automation/conversions.h"
#include "automation/date.h"
#include "automation/error.h"
#include "automation/value_helpers.h"
#include "store/lease.h"
#include "store/order_states.h"

namespace kora::cli {

using automation::Variant;
using State = dal::PickingOrderState;

namespace {

// A Date value becomes ISO text; any other type is taken as text with trailing blanks trimmed.
std::string isoText(const Variant& v) {
  if (v.type() == automation::VarType::Date) return v.date().toIso();
  return automation::RTrimN(v);
}

}  // namespace

// The probe query returns no rows because of WHERE 1 = 0, yet it still fails when the column is
// absent, so success or failure alone answers the question.
bool hasInsertionTime(ado::Connection& connection) {
  try {
    connection.execute("SELECT " + std::string(kInsertionTimeColumn) + " FROM WM10_ORDPREL WHERE 1 = 0", ado::adCmdText);
    return true;
  } catch (const automation::Error&) {
    // Any automation::Error counts as "no column", whatever its cause.
    return false;
  }
}

namespace {

// Engine-specific SQL text for the database's current time minus the epoch of WM10_DATAINS; the
// callers read its result as a whole number of seconds.
std::string ageExpression(ado::Connection& connection) {
  return databaseNow(connection.engine()) + " - " + databaseEpochOf(connection.engine(), "WM10_DATAINS");
}

// The WHERE clause and its values shared by the listing and the count.
std::string whereOf(const UnsettledFilter& f, const std::string& age, bool newer, std::vector<Variant>& values) {
  // Values are appended in the order of their ? marks, so `values` must arrive empty or already
  // hold values for earlier marks.
  std::string text;
  // A single document's orders are listed at any age, including Transmitted and Failed.
  // newerUnsettledOrders never reaches here with a numreg, because it returns 0 first.
  if (f.numreg && !newer) {
    text = " WHERE WM10_INDSTATO IN " + sqlStates({State::Recorded, State::UnderWay, State::Transmitted, State::Failed}) +
           " AND WM10_NUMREG_CO99 = ?";
    values.emplace_back(std::to_string(*f.numreg));
  } else {
    // `newer` only flips the age test: olderThanSeconds 3600 keeps orders aged 3600 s or more, or
    // with newer set those aged under 3600 s.
    text = " WHERE WM10_INDSTATO IN " + sqlStates({State::Recorded, State::UnderWay}) + " AND " + age + (newer ? " < ?" : " >= ?");
    values.emplace_back(static_cast<int32_t>(f.olderThanSeconds));
  }
  if (f.company) {
    text += " AND WM10_DITTA_CG18 = ?";
    values.emplace_back(*f.company);
  }
  return text;
}

}  // namespace

// Both the select list and the WHERE clause use the same age expression, so the age shown for a
// row is the value the filter tested. Rows come ordered by WM10_ID.
std::vector<UnsettledOrder> unsettledOrders(ado::Connection& connection, const UnsettledFilter& filter) {
  const std::string age = ageExpression(connection);
  std::vector<Variant> values;
  const std::string text =
      "SELECT WM10_ID, WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_PROGINVIO, WM10_MASTERKEY, WM10_PROCESSOWMS, "
      "WM10_INDSTATO, WM10_DATAINS, " + age + " FROM WM10_ORDPREL" + whereOf(filter, age, false, values) +
      " ORDER BY WM10_ID";
  auto rs = connection.execute(text, values, ado::adCmdText);
  std::vector<UnsettledOrder> orders;
  for (; !rs->eof(); rs->moveNext()) {
    UnsettledOrder u;
    u.order.id = automation::CLng(rs->value(size_t{0}));
    u.order.company = automation::CLng(rs->value(size_t{1}));
    u.order.numreg = automation::RTrimN(rs->value(size_t{2}));
    u.order.sendNumber = automation::CLng(rs->value(size_t{3}));
    u.order.masterKey = automation::RTrimN(rs->value(size_t{4}));
    u.order.process = automation::RTrimN(rs->value(size_t{5}));
    u.order.state = automation::CLng(rs->value(size_t{6}));
    u.recordedAt = isoText(rs->value(size_t{7}));
    // Column 8 is the age expression. It goes through decimal, then text, then stoll, so a
    // database that returns a decimal still gives a whole number.
    u.ageSeconds = std::stoll(automation::CStr(automation::CDecN(rs->value(size_t{8}))));
    orders.push_back(std::move(u));
  }
  return orders;
}

// Counts the orders the age cutoff left out. A document filter has no cutoff, so it answers 0
// without querying.
int64_t newerUnsettledOrders(ado::Connection& connection, const UnsettledFilter& filter) {
  if (filter.numreg) return 0;
  const std::string age = ageExpression(connection);
  std::vector<Variant> values;
  auto rs = connection.execute("SELECT COUNT(*) FROM WM10_ORDPREL" + whereOf(filter, age, true, values), values,
                               ado::adCmdText);
  return automation::CLng(rs->value(size_t{0}));
}

int64_t orderAgeSeconds(ado::Connection& connection, int32_t id) {
  auto rs = connection.execute("SELECT " + ageExpression(connection) + " FROM WM10_ORDPREL WHERE WM10_ID = ?",
                               {Variant(id)}, ado::adCmdText);
  // An id with no row reads as age 0.
  if (rs->eof()) return 0;
  return std::stoll(automation::CStr(automation::CDecN(rs->value(size_t{0}))));
}

// The UPDATE matches only while the row still holds `from`. If another sender changed the state
// first, zero rows change and the result is false.
bool moveOrderState(ado::Connection& connection, int32_t id, int32_t from, dal::PickingOrderState to) {
  long changed = 0;
  connection.execute("UPDATE WM10_ORDPREL SET WM10_INDSTATO = ? WHERE WM10_ID = ? AND WM10_INDSTATO = ?",
                     {Variant(dal::value(to)), Variant(id), Variant(from)}, ado::adCmdText | ado::adExecuteNoRecords,
                     &changed);
  return changed == 1;
}

}  // namespace kora::cli
