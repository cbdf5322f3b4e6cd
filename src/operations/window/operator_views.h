#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "ado/connection.h"
#include "service/serve_settings.h"

namespace kora::cli {

/// How many documents of a company are in each state the operator acts on.
struct StateCounts {
  int64_t newDocuments = 0, underWay = 0, sent = 0, failed = 0, needsAttention = 0, voided = 0;
};

/// The counts of one company: new (due to be sent), under way (an order in
/// 0 or 1), and by the state of the document's latest picking order: sent
/// (2 or 5), voided (7), failed (99) and still retried, needs attention
/// (failed, and the service stopped retrying it).
StateCounts stateCounts(ado::Connection& db, int32_t company);

/// Picking orders of the companies by state.
std::map<int32_t, int64_t> ordersByState(ado::Connection& db, const std::vector<int32_t>& companies);

/// Documents of the company the service stopped retrying: their latest
/// order failed, and "needs attention" was recorded since their failures
/// were last counted afresh.
int64_t documentsNeedingAttention(ado::Connection& db, int32_t company);
/// Whether the document is one of them.
bool needsAttention(ado::Connection& db, int32_t company, int64_t numreg);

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
