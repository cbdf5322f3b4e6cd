#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "gateway/batch_sender.h"
#include "store/documents.h"
#include "store/picking_orders.h"

namespace kora::cli {

/// A picking order as every command's --json gives it: id, company, numreg,
/// sendNumber, masterKey, process, state, stateName.
nlohmann::ordered_json orderJson(const PickingOrder& order);

/// "sent", "failed" or "skipped".
const char* resultName(SendOutcome::Kind kind);

/// One document's send: numreg, documentCode, result, reasonCode, reason,
/// pickingOrder (null when none was written); null for what does not apply.
nlohmann::ordered_json outcomeJson(const DocumentRef& document, const SendOutcome& outcome);

}  // namespace kora::cli
