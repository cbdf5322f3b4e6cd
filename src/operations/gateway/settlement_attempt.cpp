/*
 * Turns one document's settlements into a history Attempt with action "settle". The row starts as
 * skipped and becomes settled when any order's state change was applied. Its reason lists each
 * order's decision, joined by "; ".
 */
#include "gateway/settlement_attempt.h"

namespace kora::cli {

Attempt settlementAttempt(const SenderIdentity& who, std::span<const Settlement> orders, int64_t startedMs,
                          int64_t durationMs) {
  Attempt a;
  a.startedMs = startedMs;
  a.durationMs = durationMs;
  a.sender = who.kind;
  a.instance = who.instance;
  a.user = who.user;
  a.action = "settle";
  a.outcome = AttemptOutcome::Skipped;
  // An empty span gives a skipped row with no company or registration number.
  if (orders.empty()) return a;
  a.company = orders.front().order.company;
  a.numreg = std::stoll(orders.front().order.numreg);
  bool changed = false, deferred = false, wmsFault = false;
  std::string reasons;
  for (const auto& s : orders) {
    reasons += (reasons.empty() ? "" : "; ") + ("picking order " + std::to_string(s.order.id) + ": " +
                                                decisionText(s, false));
    switch (s.decision) {
      case Settlement::Decision::Transmitted:
      case Settlement::Decision::Failed:
      case Settlement::Decision::VoidedFailed:
      // A changing decision only counts when it was applied.
      case Settlement::Decision::Voided: changed = changed || s.applied; break;
      case Settlement::Decision::Deferred: deferred = true; break;
      case Settlement::Decision::Left: wmsFault = wmsFault || s.wmsFault; break;
      case Settlement::Decision::Unchanged: break;
    }
  }
  a.reason = reasons;
  if (changed) {
    a.outcome = AttemptOutcome::Settled;
    return a;
  }
  if (deferred) a.reasonCode = std::string(reason::kClaimed);
  // When orders were both deferred and undecided, the WMS reason code wins because it is assigned
  // last.
  if (wmsFault) a.reasonCode = std::string(reason::kWmsNotAsked);
  return a;
}

}  // namespace kora::cli
