#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "ado/connection.h"
#include "service/serve_settings.h"
#include "store/document_counts.h"

namespace kora::cli {

/// The failed documents of the companies, each with the reason of its latest
/// failure, its latest attempt, and its next retry by `settings` (none when
/// it needs attention), oldest first.
nlohmann::ordered_json failedDocumentsView(ado::Connection& db, const ServeSettings& settings);

/// One document: its picking orders (with when each was recorded) and every
/// attempt of its history, settlements included; none when the company has
/// no such document.
std::optional<nlohmann::ordered_json> documentTimeline(ado::Connection& db, int32_t company, int64_t numreg);

/// Sends and failures per hour over the 24 hours up to `nowMs`, oldest
/// first: [{"hour": ms, "sent": n, "failed": n}] x 24.
nlohmann::ordered_json hourlyChart(ado::Connection& db, const std::vector<int32_t>& companies, int64_t nowMs);

}  // namespace kora::cli
