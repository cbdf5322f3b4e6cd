/*
 * Turns picking-order states into SQL text through their numeric value, either one state or a
 * parenthesised list.
 */
#include "store/order_states.h"

namespace kora::cli {

std::string sqlState(PickingOrderState state) { return std::to_string(dal::value(state)); }

std::string sqlStates(std::initializer_list<PickingOrderState> states) {
  std::string out;
  for (PickingOrderState s : states) out += (out.empty() ? "(" : ", ") + sqlState(s);
  return out + ")";
}

}  // namespace kora::cli
