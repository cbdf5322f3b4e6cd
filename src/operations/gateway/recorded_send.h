#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "store/attempt_history.h"
#include "gateway/batch_sender.h"
#include "store/documents.h"

namespace kora::cli {

/// Who sends, as the attempt history names it.
struct SenderIdentity {
  SenderKind kind = SenderKind::Command;
  std::string instance = "command line";
  std::string user;  ///< the operating-system user of an action by hand

  /// The command line, run by this process's user.
  static SenderIdentity commandLine();
};

/// The history row of one send: its outcome, the picking order it wrote,
/// the failed WMS step and error code, or the skip's reason code.
Attempt attemptOf(const SenderIdentity& who, std::string action, int32_t company, const DocumentRef& document,
                  const SendOutcome& outcome, int64_t startedMs, int64_t durationMs);

/// Runs `send` and records its attempt in `history` (none: nothing is
/// recorded). A send that raises is recorded as skipped with the error and
/// the error goes on. A history that cannot be written is logged and never
/// changes the send's outcome: the picking order is the record that counts.
SendOutcome recordedSend(AttemptHistory* history, const SenderIdentity& who, const std::string& action,
                         int32_t company, const DocumentRef& document, const std::function<SendOutcome()>& send,
                         const std::function<int64_t()>& nowMs = systemNowMs);

/// Records `attempt`, logging instead of raising when it cannot.
void recordQuietly(AttemptHistory* history, const Attempt& attempt);

}  // namespace kora::cli
