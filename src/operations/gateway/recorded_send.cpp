/*
 * Wraps one document send so that it is timed, recorded in the attempt history and written to the
 * service log, whether the send returns or raises. recordedSend calls the caller's send between
 * two clock readings. It converts the outcome with attemptOf, stores it through recordQuietly,
 * then logs it with logSend. A raising send is recorded and logged with an error outcome before
 * the error is rethrown.
 */
#include "gateway/recorded_send.h"

#include "automation/error.h"
#include "external/service_log.h"

namespace kora::cli {

SenderIdentity SenderIdentity::commandLine() {
  // Only the user is filled in; kind and instance keep the struct's command-line defaults.
  SenderIdentity who;
  who.user = operatingSystemUser();
  return who;
}

Attempt attemptOf(const SenderIdentity& who, std::string action, int32_t company, const DocumentRef& document,
                  const SendOutcome& outcome, int64_t startedMs, int64_t durationMs) {
  Attempt a;
  a.startedMs = startedMs;
  a.durationMs = durationMs;
  a.company = company;
  a.numreg = document.numreg;
  // orderId stays unset when no picking order was written.
  if (outcome.order) a.orderId = outcome.order->id;
  a.sender = who.kind;
  a.instance = who.instance;
  a.user = who.user;
  a.action = std::move(action);
  a.reason = outcome.reason;
  a.reasonCode = outcome.reasonCode;
  switch (outcome.kind) {
    case SendOutcome::Kind::Sent: a.outcome = AttemptOutcome::Sent; break;
    case SendOutcome::Kind::Failed: a.outcome = AttemptOutcome::Failed; break;
    case SendOutcome::Kind::Skipped: a.outcome = AttemptOutcome::Skipped; break;
  }
  // The failed WMS step and error code are copied only when the component reports a WMS failure.
  if (outcome.component.kind == plugin::SendOutcome::Kind::WmsFailed) {
    a.wmsStep = outcome.component.wmsStep;
    a.wmsError = outcome.component.wmsErrorCode;
  }
  return a;
}

void recordQuietly(AttemptHistory* history, const Attempt& attempt) {
  if (!history) return;
  // Only automation::Error is caught and logged; any other exception reaches the caller.
  try {
    history->record(attempt);
  } catch (const automation::Error& e) {
    external::writeServiceLog("Error", "kora-wms", "history",
                              "The attempt at document " + std::to_string(attempt.numreg) + " of company " +
                                  std::to_string(attempt.company) + " could not be recorded: " + e.description());
  }
}

namespace {

// The command line's own account of a send, beside the component's lines:
// the document, its master key, the outcome and how long it took.
void logSend(const std::string& action, int32_t company, const DocumentRef& document, const SendOutcome& outcome,
             int64_t durationMs) {
  std::string text = "Document " + std::to_string(document.numreg) + " (" + document.documentCode + ") of company " +
                     std::to_string(company) + ": ";
  switch (outcome.kind) {
    case SendOutcome::Kind::Sent: text += "sent"; break;
    case SendOutcome::Kind::Failed: text += "failed: " + outcome.reason; break;
    case SendOutcome::Kind::Skipped: text += "not sent: " + outcome.reason; break;
  }
  if (outcome.order)
    text += "; master key " + outcome.order->masterKey + ", picking order " + std::to_string(outcome.order->id) +
            " in state " + std::to_string(outcome.order->state);
  text += "; " + std::to_string(durationMs) + " ms";
  // The action name is logged as the procedure, so lines from different commands can be told
  // apart.
  external::writeServiceLog("Info", "kora-wms", action, maskSecrets(text));
}

}  // namespace

SendOutcome recordedSend(AttemptHistory* history, const SenderIdentity& who, const std::string& action,
                         int32_t company, const DocumentRef& document, const std::function<SendOutcome()>& send,
                         const std::function<int64_t()>& nowMs) {
  const int64_t started = nowMs();
  try {
    // The duration covers only the send itself; recording and logging come after it and are not
    // timed.
    SendOutcome outcome = send();
    const int64_t duration = nowMs() - started;
    recordQuietly(history, attemptOf(who, action, company, document, outcome, started, duration));
    logSend(action, company, document, outcome, duration);
    return outcome;
  } catch (const automation::Error& e) {
    // The raised error becomes an outcome with reason code reason::kError and a reason such as
    // "Timeout (error 5)", so the history shows why the attempt ended.
    SendOutcome failed;
    failed.reasonCode = std::string(reason::kError);
    failed.reason = e.description() + " (error " + std::to_string(e.number()) + ")";
    const int64_t duration = nowMs() - started;
    recordQuietly(history, attemptOf(who, action, company, document, failed, started, duration));
    logSend(action, company, document, failed, duration);
    // Rethrown unchanged, so the caller still sees the error after it has been recorded and
    // logged.
    throw;
  }
}

}  // namespace kora::cli
