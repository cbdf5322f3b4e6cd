/*
 * Settles picking orders whose outcome is uncertain. For each order it asks the company's WMS
 * client for the state of the process filed under the order's master key. It then moves the order
 * to transmitted, failed or voided, or leaves it with a reason. Reconciler::settle picks the
 * decision from the WMS answer and the SettlePolicy, apply performs the conditional state move,
 * and log writes one service-log line per settlement; defer logs an order that was never asked
 * about. linkOf builds each company's client on first use and keeps it in links_ for the
 * Reconciler's lifetime, so a company's WMS is initialised at most once.
 */
#include "gateway/reconcile_orders.h"

#include <chrono>
#include <ctime>

#include "automation/conversions.h"
#include "automation/date.h"
#include "automation/error.h"
#include "automation/value_helpers.h"
#include "com/registry.h"
#include "dal/picking_order_state.h"
#include "store/lease.h"
#include "external/service_log.h"
#include "external/wms_client.h"

namespace kora::cli {

using automation::Variant;
using external::WmsProcessState;

namespace {

constexpr const char* kLogClass = "kora-wms";
constexpr const char* kLogProcedure = "reconcile";

// Number followed by its name in parentheses, the form every decision text uses for states.
std::string stateText(int32_t state) { return std::to_string(state) + " (" + std::string(stateName(state)) + ")"; }

}  // namespace

ExitCode Settlement::code() const {
  // Only Left changes the exit code; Deferred and Unchanged count as success. A Left caused by the
  // WMS maps to WmsFailed, any other Left to Failed.
  if (decision != Decision::Left) return ExitCode::Ok;  // settled, or left alone on purpose
  return wmsFault ? ExitCode::WmsFailed : ExitCode::Failed;
}

std::string_view decisionName(Settlement::Decision decision) {
  switch (decision) {
    case Settlement::Decision::Transmitted:
      return "transmitted";
    case Settlement::Decision::Failed:
      return "failed";
    case Settlement::Decision::VoidedFailed:
      return "voided-failed";
    case Settlement::Decision::Voided:
      return "voided";
    case Settlement::Decision::Unchanged:
      return "unchanged";
    case Settlement::Decision::Left:
      return "left";
    case Settlement::Decision::Deferred:
      return "deferred";
  }
  // Reached only for a value outside the enumerators; it is reported as left.
  return "left";
}

std::string decisionText(const Settlement& s, bool dryRun) {
  const std::string verb = dryRun ? "would set" : "set";
  switch (s.decision) {
    case Settlement::Decision::Transmitted:
    case Settlement::Decision::Failed:
    // These three read "set to" (or "would set to" in a dry run) followed by the target held in
    // stateAfter.
    case Settlement::Decision::Voided: return verb + " to " + stateText(s.stateAfter);
    case Settlement::Decision::VoidedFailed:
      return (dryRun ? "would void the open process, then set to " : "voided the open process, set to ") +
             stateText(s.stateAfter);
    case Settlement::Decision::Unchanged: return "left in " + stateText(s.stateAfter) + ": " + s.reason;
    case Settlement::Decision::Left:
    case Settlement::Decision::Deferred: return "left in " + stateText(s.stateAfter) + ": " + s.reason;
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::string wmsText(const Settlement& s) {
  // A deferred order never queried the WMS, so its empty answer is not shown as a missing answer.
  if (s.decision == Settlement::Decision::Deferred) return "(not asked)";
  return s.wms ? std::string(external::processStateName(*s.wms)) : std::string("(no answer)");
}

/// One company's WMS settings and its client, made on first use.
struct Reconciler::CompanyLink {
  std::shared_ptr<external::WmsClient> client;
  std::shared_ptr<external::WmsProcessStateQuery> states;
  std::string unavailable;  ///< why the WMS of the company cannot be asked; empty when it can
  // Set only when Initialize failed, so an order left for this link counts as a WMS fault, while
  // an inactive integration or a client without the state query does not.
  bool wmsFault = false;
};

Reconciler::Reconciler(ado::ConnectionPtr erp, bool dryRun) : erp_(std::move(erp)), dryRun_(dryRun) {
  dal_ = std::make_unique<ComponentDal>(erp_);
}

Reconciler::~Reconciler() = default;

Reconciler::CompanyLink& Reconciler::linkOf(int32_t company) {
  // operator[] inserts an empty slot on first use; a filled slot is returned as is, so a link
  // found unavailable stays unavailable for every later order of that company.
  auto& slot = links_[company];
  if (slot) return *slot;
  slot = std::make_unique<CompanyLink>();
  CompanyLink& link = *slot;
  WmsLinkSettings settings;
  // Without active link settings no client object is created at all.
  if (!dal_->companyLink(company, settings)) {
    link.unavailable = "the WMS integration is not active for company " + std::to_string(company);
    return link;
  }
  auto client = com::CreateObject(external::kWmsClientProgId);
  link.client = com::query<external::WmsClient>(client, "WmsClient");
  // The state query is an optional interface of the same client object; without it no order of
  // this company can be settled.
  link.states = com::tryQuery<external::WmsProcessStateQuery>(client);
  if (!link.states) {
    link.unavailable = "the WMS client cannot tell a process's state";
    return link;
  }
  int32_t code = company;
  link.client->Initialize(code, settings.environment, settings.baseUrl, settings.user, settings.password);
  // Initialize reports failure through ErrorCode rather than by raising; a nonzero code makes the
  // link unavailable and marks it a WMS fault.
  if (link.client->ErrorCode() != 0) {
    link.unavailable = "the WMS could not be reached (" + link.client->ErrorDescription() + ")";
    link.wmsFault = true;
  }
  return link;
}

void Reconciler::apply(Settlement& s, State state) {
  // stateAfter is set before the dry-run return so a dry run still reports the state it would have
  // set.
  const int32_t newState = dal::value(state);
  s.stateAfter = newState;
  if (dryRun_) return;
  // The move is conditional on the order still being in the state it was read in (s.order.state).
  // On false, another writer changed it meanwhile, and the settlement turns into Left without a
  // WMS fault, keeping the read state.
  if (moveOrderState(*erp_, s.order.id, s.order.state, state)) {
    s.applied = true;
    return;
  }
  s.decision = Settlement::Decision::Left;
  s.stateAfter = s.order.state;
  s.reason = "its state changed while the WMS was asked; run reconcile again";
}

Settlement Reconciler::settle(const PickingOrder& order, SettlePolicy policy, std::string recordedAt) {
  Settlement s;
  s.order = order;
  s.recordedAt = std::move(recordedAt);
  s.stateAfter = order.state;
  // Marks the settlement Left; stateAfter keeps the read state set above.
  auto leave = [&](std::string why, bool wmsFault) {
    s.decision = Settlement::Decision::Left;
    s.reason = std::move(why);
    s.wmsFault = wmsFault;
  };

  // A send's key is numreg|company|sendNumber, e.g. "1000001|1|1" for registration 1000001,
  // company 1, send 1. An order whose stored key differs is left without querying the WMS.
  const std::string expectedKey =
      order.numreg + "|" + std::to_string(order.company) + "|" + std::to_string(order.sendNumber);
  CompanyLink* link = nullptr;
  if (order.masterKey != expectedKey) {
    leave("its master key is not \"" + expectedKey + "\" (registration number|company|send number)", false);
  } else if (link = &linkOf(order.company); !link->unavailable.empty()) {
    leave(link->unavailable, link->wmsFault);
  } else {
    std::string key = order.masterKey;
    WmsProcessState state = WmsProcessState::Unknown;
    // Errors are read from the client's ErrorCode after the call; the answer is used only when it
    // is zero.
    link->states->ProcessState(key, state);
    if (link->client->ErrorCode() != 0) {
      leave("the WMS gave no usable answer (" + link->client->ErrorDescription() + ")", true);
    } else {
      // Stored before deciding, so every branch below reports the WMS answer, including those that
      // end Left after a failed void.
      s.wms = state;
      switch (state) {
        case WmsProcessState::Confirmed:
        case WmsProcessState::Picked:
          s.decision = Settlement::Decision::Transmitted;
          apply(s, State::Transmitted);
          break;
        // Nothing live in the WMS. BeforeResend, or an order already in 99, leaves the state
        // untouched (Unchanged). With Document policy, an order counting as sent whose process is
        // Voided moves to 7; otherwise it goes to 99. Example: Document policy, order in 2, WMS
        // Voided gives 7; the same order under Full gives 99.
        case WmsProcessState::Unknown:
        case WmsProcessState::Voided:
          // A failed order stays failed.
          if (policy == SettlePolicy::BeforeResend || dal::is(order.state, State::Failed)) {
            s.decision = Settlement::Decision::Unchanged;
            s.reason = "its process is not confirmed in the WMS";
            break;
          }
          // A transmitted order whose process the WMS voided is voided.
          if (policy == SettlePolicy::Document && state == WmsProcessState::Voided && dal::countsAsSent(order.state)) {
            s.decision = Settlement::Decision::Voided;
            apply(s, State::Voided);
            break;
          }
          s.decision = Settlement::Decision::Failed;
          apply(s, State::Failed);
          break;
        case WmsProcessState::Open:
          // A confirmation may still be on its way (one sent past the
          // client's deadline): voided, a late one is refused, and one that
          // landed just before is undone. Only a process the WMS reports
          // voided is out of the way of a new send.
          s.decision = Settlement::Decision::VoidedFailed;
          if (!dryRun_) {
            link->client->ProcessVoid(key);
            if (link->client->ErrorCode() != 0) {
              leave("its open process could not be voided (" + link->client->ErrorDescription() + ")", true);
              break;
            }
            WmsProcessState after = WmsProcessState::Unknown;
            // The state is read again after the void; only a Voided answer lets the order move on,
            // while an error or any other state leaves it Left as a WMS fault.
            link->states->ProcessState(key, after);
            if (link->client->ErrorCode() != 0 || after != WmsProcessState::Voided) {
              leave("its open process was voided, but the WMS reports it " +
                        (link->client->ErrorCode() != 0 ? "nothing (" + link->client->ErrorDescription() + ")"
                                                        : std::string(external::processStateName(after))) +
                        ": left until it reports it voided",
                    true);
              break;
            }
          }
          // An order already in 99 (as under BeforeResend) keeps its state after the void; the
          // decision stays VoidedFailed and nothing is applied.
          if (dal::is(order.state, State::Failed)) {
            s.stateAfter = order.state;  // already failed: nothing to move
            break;
          }
          apply(s, State::Failed);
          break;
      }
    }
  }

  // Every path, including those ending Left, is logged exactly once before returning.
  log(s);
  return s;
}

Settlement Reconciler::defer(const PickingOrder& order, std::string reason, std::string recordedAt) {
  Settlement s;
  s.order = order;
  s.recordedAt = std::move(recordedAt);
  s.stateAfter = order.state;
  // No WMS query and no state change; the settlement exists only to be logged and reported.
  s.decision = Settlement::Decision::Deferred;
  s.reason = std::move(reason);
  log(s);
  return s;
}

void Reconciler::log(const Settlement& s) {
  const PickingOrder& order = s.order;
  // The message shows the state the order was read in; decisionText adds the state after.
  std::string message = "Picking order " + std::to_string(order.id) + " (master key " + order.masterKey +
                        ", state " + std::to_string(order.state) + "), WMS " + wmsText(s) + ": " +
                        decisionText(s, dryRun_);
  external::writeServiceLog("Info", kLogClass, kLogProcedure, std::move(message));
}

}  // namespace kora::cli
