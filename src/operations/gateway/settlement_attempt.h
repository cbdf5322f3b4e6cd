#pragma once

#include <cstdint>
#include <span>

#include "store/attempt_history.h"
#include "gateway/reconcile_orders.h"
#include "gateway/recorded_send.h"

namespace kora::cli {

/// The history row of one document's settlement (its orders' settlements,
/// not empty): settled when any order changed state; skipped when its orders
/// were left alone (another sender holds the document, or an order is too
/// young) or could not be settled (the reason says why).
Attempt settlementAttempt(const SenderIdentity& who, std::span<const Settlement> orders, int64_t startedMs,
                          int64_t durationMs);

}  // namespace kora::cli
