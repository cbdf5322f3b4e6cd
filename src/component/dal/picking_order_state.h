#pragma once

#include <cstdint>
#include <string_view>

namespace kora::dal {

/// The states of a picking order (WM10_INDSTATO), as stored.
enum class PickingOrderState : int32_t {
  Recorded = 0,             ///< inserted; the send sets UnderWay at once
  UnderWay = 1,             ///< the transmission is running (or was cut short)
  Transmitted = 2,          ///< the WMS holds the process confirmed
  TransmittedOutside = 5,   ///< written outside the component; counts as transmitted for the void
  Voided = 7,               ///< voided in the WMS; no longer counts as transmitted
  Failed = 99,              ///< the transmission failed; the document may be sent again
};

constexpr int32_t value(PickingOrderState s) { return static_cast<int32_t>(s); }

/// Every state, in the order a picking order goes through them.
inline constexpr int32_t kPickingOrderStates[] = {0, 1, 2, 5, 7, 99};

constexpr bool is(int32_t state, PickingOrderState s) { return state == value(s); }

/// Whether a send of the document may still be running, or was cut short
/// and may have reached the WMS: at most one order per document is in one
/// of these states.
constexpr bool isLive(int32_t state) {
  return is(state, PickingOrderState::Recorded) || is(state, PickingOrderState::UnderWay);
}

/// Whether the order counts as the document's transmission.
constexpr bool countsAsSent(int32_t state) {
  return is(state, PickingOrderState::Transmitted) || is(state, PickingOrderState::TransmittedOutside);
}

/// "recorded", "under way", "transmitted", ... ("unknown" for any other value).
constexpr std::string_view stateName(int32_t state) {
  switch (state) {
    case 0: return "recorded";
    case 1: return "under way";
    case 2: return "transmitted";
    case 5: return "transmitted (outside)";
    case 7: return "voided";
    case 99: return "failed";
    default: return "unknown";
  }
}

}  // namespace kora::dal
