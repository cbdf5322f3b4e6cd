/*
 * Lists rows of WM10_ORDPREL that match an OrderFilter. The query grows by one condition for each
 * set field, each with a bound parameter. The rows come back ordered by WM10_ID and are read into
 * PickingOrder values by column position, so the SELECT list and the reads below must stay in
 * step.
 */
#include "store/picking_orders.h"

#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "dal/picking_order_state.h"

namespace kora::cli {

using automation::Variant;

std::string_view stateName(int32_t state) { return dal::stateName(state); }

std::vector<PickingOrder> listOrders(ado::Connection& connection, const OrderFilter& filter) {
  std::string text =
      "SELECT WM10_ID, WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_PROGINVIO, WM10_MASTERKEY, WM10_PROCESSOWMS, "
      "WM10_INDSTATO";
  if (filter.withRecordedAt) text += ", WM10_DATAINS";
  // WHERE 1 = 1 lets every later condition start with AND, whether or not another came before it.
  text += " FROM WM10_ORDPREL O WHERE 1 = 1";
  // Correlated on company and numreg, so each document keeps only its row with the greatest
  // WM10_ID, even when no other filter is set.
  if (filter.latestOnly)
    text += " AND WM10_ID = (SELECT MAX(L.WM10_ID) FROM WM10_ORDPREL L WHERE L.WM10_DITTA_CG18 = O.WM10_DITTA_CG18 "
            "AND L.WM10_NUMREG_CO99 = O.WM10_NUMREG_CO99)";
  // Parameters are bound by position, so each one is appended in the same order as the placeholder
  // it fills.
  std::vector<Variant> values;
  if (filter.company) {
    text += " AND WM10_DITTA_CG18 = ?";
    values.emplace_back(*filter.company);
  }
  if (filter.numreg) {
    text += " AND WM10_NUMREG_CO99 = ?";
    // The numreg is bound as decimal text (42 becomes "42"), while the other filters are bound as
    // their integer values.
    values.emplace_back(std::to_string(*filter.numreg));
  }
  if (filter.state) {
    text += " AND WM10_INDSTATO = ?";
    values.emplace_back(*filter.state);
  }
  if (filter.id) {
    text += " AND WM10_ID = ?";
    values.emplace_back(*filter.id);
  }
  if (filter.afterId) {
    text += " AND WM10_ID > ?";
    values.emplace_back(*filter.afterId);
  }
  text += " ORDER BY WM10_ID";
  auto rs = connection.execute(text, values, ado::adCmdText);
  std::vector<PickingOrder> orders;
  for (; !rs->eof(); rs->moveNext()) {
    PickingOrder o;
    o.id = automation::CLng(rs->value(size_t{0}));
    o.company = automation::CLng(rs->value(size_t{1}));
    o.numreg = automation::RTrimN(rs->value(size_t{2}));
    o.sendNumber = automation::CLng(rs->value(size_t{3}));
    o.masterKey = automation::RTrimN(rs->value(size_t{4}));
    o.process = automation::RTrimN(rs->value(size_t{5}));
    o.state = automation::CLng(rs->value(size_t{6}));
    // Index 7 exists only when WM10_DATAINS was added to the SELECT list, so this read depends on
    // the same flag.
    if (filter.withRecordedAt) o.recordedAt = automation::RTrimN(rs->value(size_t{7}));
    orders.push_back(std::move(o));
  }
  return orders;
}

}  // namespace kora::cli
