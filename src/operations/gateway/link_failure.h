#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "plugin/send_outcome.h"

namespace kora::cli {

/// What a send's outcome says about the link to the WMS, as opposed to the
/// document: a link that is down fails every document alike, so a sender
/// stops trying them; a document the WMS refuses says nothing of the next.
enum class LinkVerdict {
  Answered,            ///< the WMS answered (the document was sent, refused, or never needed the WMS)
  Down,                ///< unreachable, timed out, cut, TLS failed, or an HTTP 5xx (or 408, 429)
  CredentialsRefused,  ///< the WMS refused the login: every document will fail until it is fixed
  PasswordUnusable,    ///< the company's stored WMS password is missing or does not decipher: nothing is sent
};

/// Whether the verdict is a lasting problem of the company's configuration
/// (refused login, unusable password), which waiting does not cure.
constexpr bool isConfigurationProblem(LinkVerdict v) {
  return v == LinkVerdict::CredentialsRefused || v == LinkVerdict::PasswordUnusable;
}

/// The verdict of a WMS client error code (0 for none).
LinkVerdict classifyWmsError(int32_t errorCode);

/// The verdict of a send's typed outcome: a failed WMS step may carry a link
/// failure, and an unusable stored password stops every document of the
/// company alike; everything else (sent, skipped, a refusal of the document,
/// a run-time error of our own) means the link was not at fault.
LinkVerdict classifyLink(const plugin::SendOutcome& outcome);

/// "the WMS cannot be reached", "the WMS refused the login: check ...",
/// "the company's WMS password is unusable: ...".
std::string linkVerdictText(LinkVerdict verdict);

/// A circuit breaker over consecutive link failures: after `threshold` in a
/// row it opens and stays open until a send or a probe finds the WMS
/// answering again. Thread-safe: several workers report to one breaker.
class LinkBreaker {
 public:
  /// `threshold` 0 never opens.
  explicit LinkBreaker(int threshold) : threshold_(threshold) {}

  /// Counts one outcome; true when this one opened the breaker. An unusable
  /// password opens it at once: it fails every document alike, without the
  /// WMS, until the configuration is fixed.
  bool record(LinkVerdict verdict);
  bool open() const;
  /// The latest link failure while open (Down, CredentialsRefused or PasswordUnusable).
  LinkVerdict cause() const;
  int consecutiveFailures() const;

 private:
  mutable std::mutex mutex_;
  int threshold_;
  int consecutive_ = 0;
  bool open_ = false;
  LinkVerdict cause_ = LinkVerdict::Answered;
};

}  // namespace kora::cli
