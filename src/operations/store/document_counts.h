#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "ado/connection.h"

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

/// The sends and failures recorded for the companies since `fromMs`: each
/// attempt's start and whether it sent.
std::vector<std::pair<int64_t, bool>> sendsAndFailuresSince(ado::Connection& db, const std::vector<int32_t>& companies,
                                                            int64_t fromMs);

}  // namespace kora::cli
