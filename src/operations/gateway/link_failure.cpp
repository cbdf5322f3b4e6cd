/*
 * Decides whether a send's outcome blames the WMS link rather than the document, and turns
 * verdicts into operator text. classifyLink sends WmsFailed outcomes to classifyWmsError, which
 * checks the named client codes first and then reads any other code as an HTTP status. LinkBreaker
 * counts consecutive failures under one mutex shared by all its methods.
 */
#include "gateway/link_failure.h"

#include "wmsws/error_codes.h"

namespace kora::cli {

LinkVerdict classifyWmsError(int32_t code) {
  namespace errc = wmsws::errc;
  switch (code) {
    case errc::kConnectionFailed:
    case errc::kTimeout:
    case errc::kConnectionLost:
    case errc::kTlsFailure:
    // The client never got a session (an address that cannot be used, a
    // login that did not happen): every document meets the same.
    case errc::kNotInitialized:
    case errc::kBadBaseUrl: return LinkVerdict::Down;
    case errc::kAuthenticationRefused: return LinkVerdict::CredentialsRefused;
    default: break;
  }
  // Unlisted codes are read as an HTTP status offset by kHttpStatusBase. The base plus 503 gives
  // 503 and Down, and the base plus 404 gives 404 and Answered.
  const int32_t status = code - errc::kHttpStatusBase;
  if (status >= 500 && status <= 599) return LinkVerdict::Down;
  // A request timeout and "too many requests" are the server's state, not the document's.
  if (status == 408 || status == 429) return LinkVerdict::Down;
  if (status == 401 || status == 403) return LinkVerdict::CredentialsRefused;
  return LinkVerdict::Answered;
}

LinkVerdict classifyLink(const plugin::SendOutcome& outcome) {
  // NoPassword is checked first; among the other kinds, only WmsFailed can yield anything but
  // Answered.
  if (outcome.kind == plugin::SendOutcome::Kind::NoPassword) return LinkVerdict::PasswordUnusable;
  if (outcome.kind != plugin::SendOutcome::Kind::WmsFailed) return LinkVerdict::Answered;
  return classifyWmsError(outcome.wmsErrorCode);
}

std::string linkVerdictText(LinkVerdict verdict) {
  switch (verdict) {
    case LinkVerdict::Down: return "the WMS cannot be reached";
    case LinkVerdict::CredentialsRefused:
      return "the WMS refused the login: check the company's WMS user and enciphered password (WM00_CONFIG) and "
             "the cipher key (KORA_QRVCRYPT_KEY)";
    case LinkVerdict::PasswordUnusable:
      return "the company's WMS password is unusable (missing, or it does not decipher): set it again with "
             "'kora-wms config set --company N --password-stdin', or check the cipher key (KORA_QRVCRYPT_KEY); "
             "'kora-wms check --company N' tells which";
    case LinkVerdict::Answered: break;
  }
  // Reached by Answered and by any value outside the enumerators.
  return "the WMS answers";
}

bool LinkBreaker::record(LinkVerdict verdict) {
  std::lock_guard lock(mutex_);
  // Any answer resets the count and closes the breaker.
  if (verdict == LinkVerdict::Answered) {
    consecutive_ = 0;
    open_ = false;
    return false;
  }
  // Failures are counted and the cause updated even while the breaker is open, so cause() reports
  // the latest failure.
  ++consecutive_;
  cause_ = verdict;
  // Returns true only on the change from closed to open; a threshold of 0 or less never opens it.
  if (open_ || threshold_ <= 0) return false;
  // With threshold 3, a run of Down outcomes returns false, false, then true on the third. A
  // single PasswordUnusable opens the breaker at once.
  if (consecutive_ < threshold_ && verdict != LinkVerdict::PasswordUnusable) return false;
  open_ = true;
  return true;
}

bool LinkBreaker::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

LinkVerdict LinkBreaker::cause() const {
  std::lock_guard lock(mutex_);
  return cause_;
}

int LinkBreaker::consecutiveFailures() const {
  std::lock_guard lock(mutex_);
  return consecutive_;
}

}  // namespace kora::cli
