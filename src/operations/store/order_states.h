#pragma once

#include <initializer_list>
#include <string>

#include "dal/picking_order_state.h"

namespace kora::cli {

using dal::PickingOrderState;

/// "(0, 1)": picking-order states as an SQL list, written from the state
/// type so that no statement of the integration spells a state as a bare
/// number.
std::string sqlStates(std::initializer_list<PickingOrderState> states);

/// "2": one state as SQL text.
std::string sqlState(PickingOrderState state);

}  // namespace kora::cli
