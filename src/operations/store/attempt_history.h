#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/connection.h"

namespace kora::cli {

/// Which of the integration's senders made an attempt.
enum class SenderKind { Command, Service };

/// How an attempt ended (WM12_OUTCOME).
enum class AttemptOutcome {
  Sent,     ///< its picking order is transmitted
  Failed,   ///< it wrote a picking order that did not reach state 2 (the WMS step says where)
  Skipped,  ///< nothing was written: the reason code says why
  Settled,  ///< reconciliation settled its picking orders with the WMS
  Voided,   ///< its WMS process was voided by hand
};

/// Why nothing was sent, as stored in WM12_REASONCODE.
namespace reason {
inline constexpr std::string_view kNotConfigured = "not-configured";          ///< type not in WM02_LISTEWMS for its mode
inline constexpr std::string_view kWarehouseOutsideWms = "warehouse-outside-wms";
inline constexpr std::string_view kNoGoodsRows = "no-goods-rows";
inline constexpr std::string_view kWmsInactive = "wms-inactive";              ///< the company's integration is off
inline constexpr std::string_view kNoPassword = "no-password";                ///< the stored WMS password is unusable
inline constexpr std::string_view kClaimed = "claimed";                      ///< another sender holds its lease
inline constexpr std::string_view kUnderWay = "under-way";                   ///< an order in 0 or 1 blocks it
inline constexpr std::string_view kNoLongerDue = "no-longer-due";            ///< sent or settled meanwhile
inline constexpr std::string_view kConfirmedInWms = "confirmed-in-wms";      ///< settling found it confirmed
inline constexpr std::string_view kWmsNotAsked = "wms-not-asked";            ///< settling could not ask the WMS
inline constexpr std::string_view kSendMayRun = "send-may-run";              ///< an order too young to settle
inline constexpr std::string_view kError = "error";                         ///< a run-time error ended it
inline constexpr std::string_view kNeedsAttention = "needs-attention";       ///< the service gave up retrying it
inline constexpr std::string_view kRetryRequested = "retry-requested";       ///< an operator handed it back to the service
// The cause of a failure (a picking order was written and is not in 2).
inline constexpr std::string_view kLinkDown = "link-down";                   ///< the WMS could not be reached
inline constexpr std::string_view kCredentialsRefused = "credentials-refused";///< the WMS refused the login
inline constexpr std::string_view kWmsRefused = "wms-refused";               ///< the WMS refused the document
inline constexpr std::string_view kStoppedInState = "stopped-in-state";      ///< the send stopped short of an answer

/// A skip that lasts until the document's data or the company's settings
/// change: sending again alone will not cure it.
constexpr bool isLastingSkip(std::string_view code) {
  return code == kNotConfigured || code == kWarehouseOutsideWms || code == kNoGoodsRows;
}
/// A skip because the document is, or was meanwhile, another sender's to
/// send or settle: nothing is wrong with it.
constexpr bool isHandledElsewhere(std::string_view code) {
  return code == kClaimed || code == kUnderWay || code == kNoLongerDue || code == kConfirmedInWms ||
         code == kSendMayRun;
}
}  // namespace reason

/// One row of WM12_ATTEMPT.
struct Attempt {
  int64_t id = 0;
  int64_t startedMs = 0;  ///< milliseconds since 1970-01-01 UTC
  int64_t durationMs = 0;
  int32_t company = 0;
  int64_t numreg = 0;
  std::optional<int32_t> orderId;  ///< the picking order it wrote
  SenderKind sender = SenderKind::Command;
  std::string instance;  ///< "command line", or the service instance's name
  std::string user;      ///< who acted by hand (the operating-system user); empty for the service
  std::string action;    ///< "send", "resend", "settle", "void"
  AttemptOutcome outcome = AttemptOutcome::Skipped;
  std::string wmsStep;             ///< the WMS step of a failure
  std::optional<int32_t> wmsError; ///< the WMS client's error code of a failure
  std::string reasonCode;          ///< one of `reason::`, for a skip (and a failure's cause)
  std::string reason;              ///< the reason text, secrets masked
  std::string fingerprint;         ///< the document's data when it was skipped for good
};

std::string_view senderName(SenderKind kind);
std::string_view outcomeName(AttemptOutcome outcome);
std::optional<AttemptOutcome> outcomeFromName(std::string_view name);

/// Which attempts to list; unset fields do not filter.
struct AttemptFilter {
  std::optional<int32_t> company;
  std::optional<int64_t> numreg;
  std::optional<int64_t> sinceMs;  ///< started at or after
  std::optional<int32_t> orderId;  ///< attempts that wrote this picking order
  std::optional<AttemptOutcome> outcome;
  std::optional<size_t> last;      ///< only the latest N (still listed oldest first)
};

/// `text` with anything that looks like a secret (a password, token or key
/// given as name=value or name: value, an Authorization header's value)
/// replaced by "***".
std::string maskSecrets(std::string_view text);

/// The operating-system user running this process.
std::string operatingSystemUser();

/// Milliseconds since 1970-01-01 UTC by the system clock.
int64_t systemNowMs();

/// The attempt history of one database (WM12_ATTEMPT, schema version 3).
/// Each call is one statement on the connection given, so an attempt is
/// recorded whole or not at all.
class AttemptHistory {
 public:
  explicit AttemptHistory(ado::Connection& db) : db_(db) {}

  /// Stores `attempt` (its id is ignored), with its reason masked and cut
  /// to a storable length.
  void record(const Attempt& attempt);

  /// The attempts that match, oldest first.
  std::vector<Attempt> list(const AttemptFilter& filter);

  /// The document's latest attempt, if any.
  std::optional<Attempt> latest(int32_t company, int64_t numreg);

  /// The document's latest failed attempt (at the picking order `orderId`,
  /// when given), if any.
  std::optional<Attempt> latestFailure(int32_t company, int64_t numreg, std::optional<int32_t> orderId = std::nullopt);

  /// How many attempts at the document failed since it was last sent, or
  /// since an operator last sent it by hand or marked it for retry (which
  /// hands it back to the service with a fresh count).
  int failuresSinceLastSuccess(int32_t company, int64_t numreg);

  /// How many attempts at the document failed since it was last sent, by
  /// anyone (what an operator reads; the service's count above differs).
  int failuresSinceLastSent(int32_t company, int64_t numreg);

  /// When the document's latest failed attempt ended, if any: a retry's
  /// backoff counts from there, so that a long attempt (one that waited out
  /// the WMS client's deadline) does not eat into it.
  std::optional<int64_t> lastFailureEndMs(int32_t company, int64_t numreg);

  /// Deletes the attempts that started before `beforeMs`; how many.
  int64_t prune(int64_t beforeMs);

 private:
  ado::Connection& db_;
};

}  // namespace kora::cli
