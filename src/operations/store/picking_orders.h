#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/connection.h"

namespace kora::cli {

/// One row of WM10_ORDPREL.
struct PickingOrder {
  int32_t id = 0;
  int32_t company = 0;
  std::string numreg;
  int32_t sendNumber = 0;
  std::string masterKey;
  std::string process;
  int32_t state = 0;
  /// WM10_DATAINS as stored; read only when the filter asks for it.
  std::string recordedAt;
};

/// Which picking orders to list; unset fields do not filter.
struct OrderFilter {
  std::optional<int32_t> company;
  std::optional<int64_t> numreg;
  std::optional<int32_t> state;
  /// Only orders with a greater WM10_ID.
  std::optional<int32_t> afterId;
  /// Only the order with this WM10_ID.
  std::optional<int32_t> id;
  /// Only each document's latest order (the greatest WM10_ID); the other
  /// filters apply to those.
  bool latestOnly = false;
  /// Reads when each order was recorded (WM10_DATAINS) too.
  bool withRecordedAt = false;

  /// The orders of one document.
  static OrderFilter document(int32_t company, int64_t numreg, std::optional<int32_t> afterId = std::nullopt) {
    OrderFilter f;
    f.company = company;
    f.numreg = numreg;
    f.afterId = afterId;
    return f;
  }
  /// One order.
  static OrderFilter byId(int32_t id) {
    OrderFilter f;
    f.id = id;
    return f;
  }
};

/// "recorded", "under way", "transmitted", "voided", "failed"... for a state.
std::string_view stateName(int32_t state);

/// The orders that match, oldest first (by WM10_ID).
std::vector<PickingOrder> listOrders(ado::Connection& connection, const OrderFilter& filter);

}  // namespace kora::cli
