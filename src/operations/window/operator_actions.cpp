/*
 * Carries out the operator page's three actions on one document: resend, reconcile and retry. Each
 * public method first checks that the company is served, then runs its private twin on a
 * connection lent by the service's withConnection. Resend and reconcile go through the service's
 * leases and record an attempt in the history. Every action also passes its attempt to the
 * service's counters or metrics. Each result pairs an HTTP status with a JSON body of the
 * refused() shape or a richer one.
 */
#include "window/operator_actions.h"

#include "store/attempt_history.h"
#include "store/connection_loss.h"
#include "automation/error.h"
#include "gateway/batch_sender.h"
#include "gateway/claimed_send.h"
#include "dal/picking_order_state.h"
#include "store/documents.h"
#include "window/operator_views.h"
#include "store/picking_orders.h"
#include "gateway/reconcile_orders.h"
#include "gateway/send_many.h"
#include "gateway/session.h"
#include "gateway/settle_document.h"
#include "gateway/settle_first.h"
#include "gateway/settlement_attempt.h"

namespace kora::cli {

namespace {

// Every refusal has this body shape: done false plus a message; the status tells the page why.
ActionResult refused(int status, std::string message) {
  return {status, {{"done", false}, {"message", std::move(message)}}};
}

std::string docText(int32_t company, int64_t numreg) {
  return "document " + std::to_string(numreg) + " of company " + std::to_string(company);
}

// A company is served only when it appears in the service settings' company list.
bool served(const Service& service, int32_t company) {
  const auto& c = service.settings().companies;
  return std::find(c.begin(), c.end(), company) != c.end();
}

}  // namespace

OperatorActions::OperatorActions(Service& service) : service_(service) {}

// Every page action is recorded as a Command sender named after the instance, with the operator
// token's name as the user.
SenderIdentity OperatorActions::who(const std::string& tokenName) const {
  return SenderIdentity{SenderKind::Command, "page of " + service_.settings().instance, tokenName};
}

ActionResult OperatorActions::resendNow(int32_t company, int64_t numreg, const std::string& tokenName) {
  // The company check comes before any connection is borrowed, so a foreign company costs no
  // database work.
  if (!served(service_, company)) return refused(404, "company " + std::to_string(company) + " is not served here");
  return service_.withConnection([&](const ado::ConnectionPtr& erp) { return resendNow(erp, company, numreg, tokenName); });
}

ActionResult OperatorActions::resendNow(const ado::ConnectionPtr& erp, int32_t company, int64_t numreg,
                                        const std::string& tokenName) {
  ado::Connection* reader = erp.get();
  const auto found = findDocument(*reader, company, numreg);
  if (!found) return refused(404, "company " + std::to_string(company) + " has no document " + std::to_string(numreg));
  // No orders means a new document (Due::New). With orders, none may be live, and the last listed
  // one must be Failed for a resend.
  const auto orders = listOrders(*reader, OrderFilter::document(company, numreg));
  Due due = Due::New;
  if (!orders.empty()) {
    for (const auto& o : orders)
      if (dal::isLive(o.state))
        return refused(409, docText(company, numreg) + " has picking order " + std::to_string(o.id) +
                                " in state " + std::to_string(o.state) + ": reconcile it first");
    if (!dal::is(orders.back().state, dal::PickingOrderState::Failed))
      return refused(409, docText(company, numreg) + " is " + std::string(stateName(orders.back().state)) +
                              ": only a failed or new document is sent from here");
    due = Due::Resend;
  }
  // The WMS check comes after the state checks, so a document in the wrong state gets that 409
  // even when the integration is off.
  BatchSender sender(service_.session().runtime, erp, *reader, company);
  if (!sender.wmsEnabled())
    return refused(409, "the WMS integration is not active for company " + std::to_string(company));
  Reconciler reconciler(erp, false);
  AttemptHistory history(*reader);
  const SenderIdentity by = who(tokenName);
  const std::string action = due == Due::Resend ? "resend" : "send";
  const int minAge = settleMinAgeSeconds();
  SendOutcome outcome;
  try {
    // recordedSend wraps the claimed send so its outcome goes into the attempt history under
    // `action`. Only a resend runs settleFirst on the claimed document before sending, so orders
    // the WMS already holds are reconciled before a new one is made.
    outcome = recordedSend(&history, by, action, company, *found, [&] {
      if (due == Due::New) return sendClaimed(sender, service_.leases(), company, *found, Due::New);
      return sendClaimed(sender, service_.leases(), company, *found, Due::Resend, [&](const DocumentRef& claimed) {
        return settleFirst(reconciler, *reader, company, claimed, minAge);
      });
    });
  } catch (const automation::Error& e) {
    // Rethrown so the failure reaches withConnection's caller as a database outage instead of a
    // 500 for this one document.
    if (isConnectionLoss(e)) throw;  // the database's outage, not the document's
    return refused(500, docText(company, numreg) + " not sent: " + e.description());
  }
  // The attempt is built twice from the same arguments: once for the service's counters and once
  // for the outcome name in the body.
  service_.counted(attemptOf(by, action, company, *found, outcome, 0, 0));
  const bool sent = outcome.kind == SendOutcome::Kind::Sent;
  nlohmann::ordered_json body{{"done", sent},
                              {"outcome", outcomeName(attemptOf(by, action, company, *found, outcome, 0, 0).outcome)},
                              {"message", sent ? docText(company, numreg) + " sent: " + orderText(*outcome.order)
                                               : docText(company, numreg) + " not sent: " + outcome.reason}};
  // Sent answers 200 and Failed 502 (the WMS refused or failed); any other outcome, such as a
  // document claimed elsewhere, answers 409.
  return {sent ? 200 : (outcome.kind == SendOutcome::Kind::Failed ? 502 : 409), body};
}

ActionResult OperatorActions::reconcile(int32_t company, int64_t numreg, const std::string& tokenName) {
  if (!served(service_, company)) return refused(404, "company " + std::to_string(company) + " is not served here");
  return service_.withConnection([&](const ado::ConnectionPtr& erp) { return reconcile(erp, company, numreg, tokenName); });
}

ActionResult OperatorActions::reconcile(const ado::ConnectionPtr& erp, int32_t company, int64_t numreg,
                                        const std::string& tokenName) {
  ado::Connection* reader = erp.get();
  if (!findDocument(*reader, company, numreg))
    return refused(404, "company " + std::to_string(company) + " has no document " + std::to_string(numreg));
  UnsettledFilter filter;
  filter.company = company;
  filter.numreg = numreg;
  // A numreg filter takes the document's orders in Recorded, UnderWay, Transmitted or Failed at
  // any age.
  const auto orders = unsettledOrders(*reader, filter);
  if (orders.empty()) return refused(409, docText(company, numreg) + " has no picking order to settle");
  // settleDocument takes pointers; they point into `orders`, which stays alive until the end of
  // this method.
  std::vector<const UnsettledOrder*> list;
  for (const auto& u : orders) list.push_back(&u);
  Reconciler reconciler(erp, false);
  std::vector<Settlement> done;
  // The start and elapsed time are taken around the settlement alone, for the attempt row.
  const int64_t started = systemNowMs();
  settleDocument(reconciler, &service_.leases(), false, list, SettlePolicy::Document, settleMinAgeSeconds(), done);
  const Attempt attempt = settlementAttempt(who(tokenName), done, started, systemNowMs() - started);
  AttemptHistory history(*reader);
  // recordQuietly is used here while resend uses recordedSend, so the history is written only
  // after settlement has finished.
  recordQuietly(&history, attempt);
  service_.counted(attempt);
  auto decisions = nlohmann::ordered_json::array();
  for (const auto& s : done) {
    if (service_.metrics()) service_.metrics()->reconcileDecision(decisionName(s.decision));
    decisions.push_back({{"order", s.order.id}, {"decision", decisionText(s, false)}});
  }
  // The answer is 200 once settlement has run; `done` is true only for a Settled outcome, and each
  // order's decision is listed.
  return {200,
          {{"done", attempt.outcome == AttemptOutcome::Settled},
           {"outcome", outcomeName(attempt.outcome)},
           {"message", docText(company, numreg) + ": " + attempt.reason},
           {"decisions", decisions}}};
}

ActionResult OperatorActions::markForRetry(int32_t company, int64_t numreg, const std::string& tokenName) {
  if (!served(service_, company)) return refused(404, "company " + std::to_string(company) + " is not served here");
  return service_.withConnection(
      [&](const ado::ConnectionPtr& db) { return markForRetry(*db, company, numreg, tokenName); });
}

// Takes a plain Connection, not a ConnectionPtr, because this action neither sends nor settles.
ActionResult OperatorActions::markForRetry(ado::Connection& db, int32_t company, int64_t numreg,
                                           const std::string& tokenName) {
  ado::Connection* reader = &db;
  if (!findDocument(*reader, company, numreg))
    return refused(404, "company " + std::to_string(company) + " has no document " + std::to_string(numreg));
  AttemptHistory history(*reader);
  // Only a document that needsAttention reports can be handed back; any other answers 409 before
  // anything is written.
  if (!needsAttention(*reader, company, numreg))
    return refused(409, docText(company, numreg) + " does not need attention");
  Attempt a;
  a.startedMs = systemNowMs();
  a.company = company;
  a.numreg = numreg;
  const SenderIdentity by = who(tokenName);
  a.sender = by.kind;
  a.instance = by.instance;
  a.user = by.user;
  a.action = "retry";
  // Skipped with the kRetryRequested reason code, since no send happens here.
  a.outcome = AttemptOutcome::Skipped;
  a.reasonCode = std::string(reason::kRetryRequested);
  a.reason = "handed back to the service for another try, with a fresh count of failures";
  // The history row is the only database write this action makes.
  history.record(a);
  if (auto* m = service_.metrics()) m->attempt(company, a.action, outcomeName(a.outcome));
  return {200, {{"done", true}, {"outcome", "skipped"}, {"message", docText(company, numreg) + " " + a.reason}}};
}

}  // namespace kora::cli
