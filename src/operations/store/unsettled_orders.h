#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/connection.h"
#include "dal/picking_order_state.h"
#include "store/picking_orders.h"

namespace kora::cli {

/// The insertion-time column of WM10_ORDPREL, filled by the database.
inline constexpr std::string_view kInsertionTimeColumn = "WM10_DATAINS";

/// True when WM10_ORDPREL has the insertion-time column (asked through the
/// data layer, so it works on every database).
bool hasInsertionTime(ado::Connection& connection);

/// A picking order as reconciliation sees it: the row and when it was recorded.
struct UnsettledOrder {
  PickingOrder order;
  std::string recordedAt;  ///< WM10_DATAINS as ISO text (UTC)
  int64_t ageSeconds = 0;  ///< by the database's clock
};

/// Which orders reconciliation looks at.
struct UnsettledFilter {
  std::optional<int32_t> company;
  /// One document's orders in 0, 1, 2 or 99, whatever their age; otherwise
  /// orders in 0 or 1 recorded at least `olderThanSeconds` ago.
  std::optional<int64_t> numreg;
  int64_t olderThanSeconds = 0;
};

/// The orders that match, oldest first.
std::vector<UnsettledOrder> unsettledOrders(ado::Connection& connection, const UnsettledFilter& filter);
/// Orders in 0 or 1 younger than `filter.olderThanSeconds` (those left out).
int64_t newerUnsettledOrders(ado::Connection& connection, const UnsettledFilter& filter);
/// An order's age in seconds by the database's clock.
int64_t orderAgeSeconds(ado::Connection& connection, int32_t id);

/// Moves an order from the state it was read in to `to`; false (nothing
/// written) when another sender changed it meanwhile.
bool moveOrderState(ado::Connection& connection, int32_t id, int32_t from, dal::PickingOrderState to);

}  // namespace kora::cli
