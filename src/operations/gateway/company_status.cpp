/*
 * Builds one company's status from the reader connection, with an optional live WMS probe. It
 * counts every picking order by state and each document's latest order by state, counts pending
 * documents, and lists the documents whose latest order failed. The attempt history is read only
 * when the schema version is 3 or more.
 */
#include "gateway/company_status.h"

#include "store/document_counts.h"

#include "automation/conversions.h"
#include "dal/picking_order_state.h"
#include "store/documents.h"
#include "gateway/session.h"
#include "gateway/wms_probe.h"

namespace kora::cli {

namespace {

// Only states that occur get a key: states {10, 10, 99} give {10: 2, 99: 1}.
std::map<int32_t, int64_t> countByState(const std::vector<PickingOrder>& orders) {
  std::map<int32_t, int64_t> out;
  for (const auto& o : orders) ++out[o.state];
  return out;
}

}  // namespace

CompanyStatus readCompanyStatus(ComponentSession& session, int32_t company, bool askWms, int schemaVersion) {
  ado::Connection& db = *session.reader;
  CompanyStatus s;
  s.company = company;
  s.active = wmsActive(session.erp, company);
  // The probe runs on the erp connection and fills wmsDescription. When it is not asked for, or
  // the integration is off, wms stays empty.
  if (askWms && s.active) s.wms = probeWms(session.erp, company, s.wmsDescription);
  s.ordersByState = ordersByState(db, {company});

  OrderFilter latest;
  latest.company = company;
  latest.latestOnly = true;
  const auto latestOrders = listOrders(db, latest);
  s.documentsByLatestState = countByState(latestOrders);
  s.pending = pendingDocuments(db, company).size();

  // Below schema 3, each failed document keeps no last failure, zero failures and needsAttention
  // false, and lastSent stays empty.
  const bool history = schemaVersion >= 3;
  AttemptHistory attempts(db);
  for (const auto& order : latestOrders) {
    if (!dal::is(order.state, dal::PickingOrderState::Failed)) continue;
    CompanyStatus::FailedDocument f{order, std::nullopt, 0, false};
    if (history) {
      // std::stoll throws when the order's numreg is not a number.
      const int64_t numreg = std::stoll(order.numreg);
      f.lastFailure = attempts.latestFailure(company, numreg);
      f.failuresSinceLastSent = attempts.failuresSinceLastSent(company, numreg);
      const auto last = attempts.latest(company, numreg);
      // Looks at the latest attempt of any outcome, not the latest failure, so a later attempt
      // with another code clears the flag.
      f.needsAttention = last && last->reasonCode == reason::kNeedsAttention;
    }
    s.failed.push_back(std::move(f));
  }
  if (history) {
    AttemptFilter sent;
    sent.company = company;
    sent.outcome = AttemptOutcome::Sent;
    sent.last = 1;
    // Asks for one Sent attempt and takes the first found as lastSent.
    if (auto found = attempts.list(sent); !found.empty()) s.lastSent = found.front();
  }
  return s;
}

}  // namespace kora::cli
