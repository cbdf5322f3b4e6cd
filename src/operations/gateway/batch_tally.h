#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gateway/batch_sender.h"
#include "store/documents.h"
#include "console/exit_codes.h"
#include "gateway/link_failure.h"

namespace kora::cli {

/// What one document's outcome says about a run over many documents.
enum class BatchClass {
  Sent,
  LastingSkip,      ///< skipped until its data or the settings change (counted, does not fail the run)
  Elsewhere,        ///< another sender's to send or settle, or no longer due (does not fail the run)
  LinkFailure,      ///< the WMS link failed: down, the login refused, the password unusable, the WMS not asked
  DocumentFailure,  ///< the WMS refused the document, or an error of its own
};
BatchClass classifyForBatch(const SendOutcome& outcome);

/// What the outcome says about the link to the WMS; none when the WMS was
/// not asked at all (a document another sender holds, say).
std::optional<LinkVerdict> linkEvidence(const SendOutcome& outcome);

/// The outcomes of a run over many documents: counts, identical reasons
/// grouped, and the run's exit code.
class BatchTally {
 public:
  /// Documents that ended alike: the same result and the same reason.
  struct Group {
    SendOutcome::Kind kind;
    std::string reasonCode;
    std::string reason;
    std::vector<DocumentRef> documents;
  };

  void add(const DocumentRef& document, const SendOutcome& outcome);

  size_t sent() const { return sent_; }
  size_t failed() const { return failed_; }
  size_t skipped() const { return skipped_; }
  size_t done() const { return sent_ + failed_ + skipped_; }
  /// Failed and skipped documents grouped by result and reason, in the order first met.
  const std::vector<Group>& groups() const { return groups_; }

  /// 1 when the WMS link failed for any document (an outage: the run could
  /// not send what it should have); else 2 when a document failed for a
  /// reason of its own; else 0: every document was sent, skipped for a
  /// lasting reason, or left to another sender.
  ExitCode exitCode() const;

 private:
  size_t sent_ = 0, failed_ = 0, skipped_ = 0;
  bool linkFailed_ = false, documentFailed_ = false;
  std::vector<Group> groups_;
};

}  // namespace kora::cli
