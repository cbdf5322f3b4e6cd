#pragma once

#include <nlohmann/json.hpp>

#include "external/wms_records.h"

namespace kora::wmsws {

// JSON of the records as the WMS receives them: keys are the property
// names, properties never set are left out, dates are ISO 8601 text.
// A quantity that is not a finite number raises std::invalid_argument.

/// The header without its ProcessId (which travels in the request path).
nlohmann::json toJson(const external::ProcessHeader& header);
nlohmann::json toJson(const external::ProcessBodyRow& row);
nlohmann::json toJson(const external::SerialNumberRecord& record);

/// Appends `toJson(row).dump()` to `out`, the same bytes (keys in the same
/// order), without building the JSON value: a body of ten thousand rows
/// spends most of its time here.
void appendJson(const external::ProcessBodyRow& row, std::string& out);

}  // namespace kora::wmsws
