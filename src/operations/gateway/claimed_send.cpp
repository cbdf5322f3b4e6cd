/*
 * Runs one document's send under a lease. It claims the document, returns a skip with nothing
 * written when the claim is not Taken, and otherwise holds the lease while the optional first step
 * and the send run.
 */
#include "gateway/claimed_send.h"

#include "store/attempt_history.h"

namespace kora::cli {

SendOutcome sendClaimed(BatchSender& sender, Leases& leases, int32_t company, const DocumentRef& document, Due due,
                        const UnderLease& first) {
  const Leases::Claim claim = leases.claim(company, document.numreg, due);
  // Any result but Taken is a skip: Leased names the holder, and every other result is reported as
  // no longer due.
  if (claim.outcome != Leases::Outcome::Taken) {
    SendOutcome skipped;
    skipped.kind = SendOutcome::Kind::Skipped;
    skipped.code = ExitCode::Ok;
    if (claim.outcome == Leases::Outcome::Leased) {
      skipped.elsewhere = SendOutcome::Elsewhere::Leased;
      skipped.reasonCode = std::string(reason::kClaimed);
      skipped.reason = "claimed by another sender (" + claim.holder->describe() + ")";
    } else {
      skipped.elsewhere = SendOutcome::Elsewhere::NoLongerDue;
      skipped.reasonCode = std::string(reason::kNoLongerDue);
      skipped.reason = "sent meanwhile by another sender";
    }
    return skipped;
  }
  // Held from here to the return, so `first` and the send both run under the lease.
  LeaseGuard held(leases, company, document.numreg);
  if (first) {
    // An outcome from `first` replaces the send entirely.
    if (auto settled = first(document)) return *settled;
  }
  return sender.send(document);
}

}  // namespace kora::cli
