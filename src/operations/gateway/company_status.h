#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/attempt_history.h"
#include "gateway/link_failure.h"
#include "store/picking_orders.h"

namespace kora::cli {

struct ComponentSession;

/// One company at a glance: its orders by state, its documents by what
/// they wait for, the failed ones with their last reason, the last send
/// and whether its WMS answers.
struct CompanyStatus {
  /// A document whose latest picking order failed.
  struct FailedDocument {
    PickingOrder order;               ///< its latest order (state 99)
    std::optional<Attempt> lastFailure;  ///< its latest failed attempt, if recorded
    int failuresSinceLastSent = 0;
    bool needsAttention = false;      ///< the service stopped retrying it
  };

  int32_t company = 0;
  bool active = false;                   ///< the integration is on (WM00_FLGWMSATTIVO)
  std::optional<LinkVerdict> wms;        ///< none when not asked
  std::string wmsDescription;            ///< why it does not answer
  std::map<int32_t, int64_t> ordersByState;  ///< every picking order
  std::map<int32_t, int64_t> documentsByLatestState;  ///< each document's latest order
  size_t pending = 0;                    ///< new documents waiting to be sent
  std::vector<FailedDocument> failed;
  std::optional<Attempt> lastSent;       ///< the latest attempt that sent a document
};

/// Reads a company's status; asks its WMS only when `askWms` and the
/// integration is active.
CompanyStatus readCompanyStatus(ComponentSession& session, int32_t company, bool askWms, int schemaVersion);

}  // namespace kora::cli
