/*
 * Turns each document's send outcome into a run-level class and folds a run's outcomes into
 * counts, reason groups and an exit code. classifyForBatch asks linkEvidence before the skip
 * reasons. BatchTally::add classifies every outcome that is not Sent and sets two flags that only
 * turn on; exitCode reads them with the link failure first.
 */
#include "gateway/batch_tally.h"

#include "store/attempt_history.h"

namespace kora::cli {

std::optional<LinkVerdict> linkEvidence(const SendOutcome& outcome) {
  // Settling asked the WMS about the document's earlier processes and got no answer.
  if (outcome.reasonCode == reason::kWmsNotAsked) return LinkVerdict::Down;
  using Kind = plugin::SendOutcome::Kind;
  // None means the component was not asked, and UnderWay means the database refused before any WMS
  // step, so neither says anything about the link.
  if (outcome.component.kind == Kind::None || outcome.component.kind == Kind::UnderWay) return std::nullopt;
  return classifyLink(outcome.component);
}

BatchClass classifyForBatch(const SendOutcome& outcome) {
  if (outcome.kind == SendOutcome::Kind::Sent) return BatchClass::Sent;
  // Checked before the skip reasons, so a skipped document whose verdict is Down counts as a link
  // failure rather than as a lasting skip.
  if (auto verdict = linkEvidence(outcome); verdict && *verdict != LinkVerdict::Answered)
    return BatchClass::LinkFailure;
  if (outcome.kind == SendOutcome::Kind::Skipped) {
    if (reason::isLastingSkip(outcome.reasonCode)) return BatchClass::LastingSkip;
    if (reason::isHandledElsewhere(outcome.reasonCode) || outcome.elsewhere != SendOutcome::Elsewhere::No)
      return BatchClass::Elsewhere;
  }
  // Failed outcomes while the link answered, and skips with an unrecognised reason code and no
  // Elsewhere mark, end here.
  return BatchClass::DocumentFailure;
}

void BatchTally::add(const DocumentRef& document, const SendOutcome& outcome) {
  switch (outcome.kind) {
    // Sent documents return before classifying and grouping, so groups only ever hold failed and
    // skipped ones.
    case SendOutcome::Kind::Sent: ++sent_; return;
    case SendOutcome::Kind::Failed: ++failed_; break;
    case SendOutcome::Kind::Skipped: ++skipped_; break;
  }
  const BatchClass c = classifyForBatch(outcome);
  // Both flags only go from false to true, so one link failure anywhere in the run keeps exitCode
  // at WmsFailed.
  linkFailed_ |= c == BatchClass::LinkFailure;
  documentFailed_ |= c == BatchClass::DocumentFailure;
  for (auto& g : groups_) {
    // A linear search over the groups matching kind, reason code and reason text, so the same code
    // with different text makes two groups.
    if (g.kind == outcome.kind && g.reasonCode == outcome.reasonCode && g.reason == outcome.reason) {
      g.documents.push_back(document);
      return;
    }
  }
  groups_.push_back({outcome.kind, outcome.reasonCode, outcome.reason, {document}});
}

ExitCode BatchTally::exitCode() const {
  if (linkFailed_) return ExitCode::WmsFailed;
  if (documentFailed_) return ExitCode::Failed;
  return ExitCode::Ok;
}

}  // namespace kora::cli
