/*
 * Decides whether a failed document may be sent again by settling its earlier orders through the
 * reconciler. Only live and failed orders are considered; orders in other states are passed over.
 * A young live order ends the check at once with a skip. Otherwise a confirmed process outranks an
 * undecided one, with code Ok. Undecided orders give the worst of their settlements' codes. When
 * there is neither, the result is empty and the send may go on.
 */
#include "gateway/settle_first.h"

#include "store/attempt_history.h"
#include "dal/picking_order_state.h"

namespace kora::cli {

std::optional<SendOutcome> settleFirst(Reconciler& reconciler, ado::Connection& reader, int32_t company,
                                       const DocumentRef& doc, int minAge) {
  std::vector<std::string> confirmed, unknown;
  ExitCode unknownCode = ExitCode::Ok;
  for (const auto& order : listOrders(reader, OrderFilter::document(company, doc.numreg))) {
    const bool failed = dal::is(order.state, dal::PickingOrderState::Failed);
    if (!dal::isLive(order.state) && !failed) continue;
    if (dal::isLive(order.state)) {
      // Orders listed before a young one may already have been settled when this returns.
      if (const int64_t age = orderAgeSeconds(reader, order.id); age < minAge) {
        SendOutcome outcome;
        outcome.kind = SendOutcome::Kind::Skipped;
        outcome.code = ExitCode::Ok;
        outcome.reasonCode = std::string(reason::kSendMayRun);
        outcome.reason = "picking order " + std::to_string(order.id) + " in state " + std::to_string(order.state) +
                         " was recorded " + std::to_string(age) +
                         " s ago and its send may still be running: not sent";
        return outcome;
      }
    }
    // A failed order is settled with BeforeResend and a live one with Full.
    const Settlement s =
        reconciler.settle(order, failed ? SettlePolicy::BeforeResend : SettlePolicy::Full);
    // Other decisions, such as a void, neither block the send nor appear in the reason.
    if (s.decision == Settlement::Decision::Transmitted) {
      confirmed.push_back("picking order " + std::to_string(order.id) + ", master key " + order.masterKey);
    } else if (s.decision == Settlement::Decision::Left) {
      unknown.push_back("picking order " + std::to_string(order.id) + ", master key " + order.masterKey + ": " +
                        s.reason);
      unknownCode = worst(unknownCode, s.code());
    }
  }
  auto joined = [](const std::vector<std::string>& items) {
    std::string out;
    // Joins the items with "; ", for example "a; b".
    for (const auto& i : items) out += (out.empty() ? "" : "; ") + i;
    return out;
  };
  SendOutcome outcome;
  outcome.kind = SendOutcome::Kind::Skipped;
  // One confirmed process is enough to refuse the send, whatever else was undecided.
  if (!confirmed.empty()) {
    outcome.code = ExitCode::Ok;
    outcome.reasonCode = std::string(reason::kConfirmedInWms);
    outcome.reason = "the WMS holds its process confirmed (" + joined(confirmed) +
                     "): set to 2 (transmitted), not sent again";
    return outcome;
  }
  if (!unknown.empty()) {
    outcome.code = unknownCode;
    outcome.reasonCode = std::string(reason::kWmsNotAsked);
    outcome.reason = "whether an earlier process reached the WMS is unknown (" + joined(unknown) +
                     "): not sent; try again once the WMS answers";
    return outcome;
  }
  return std::nullopt;
}

}  // namespace kora::cli
