#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "gateway/recorded_send.h"
#include "service/service.h"

namespace kora::cli {

/// What an action of the operator's page did: the HTTP status to answer
/// with, and a JSON body ({"done": bool, "message": text, ...}).
struct ActionResult {
  int status = 200;
  nlohmann::ordered_json body;
};

/// The page's actions, taken by hand through the service's own code paths
/// (the claimed send, the settlement of reconcile, the attempt history),
/// each recorded in the history as sent by the command side with the
/// token's name as its user. A document in the hands of a worker is left to
/// it: an action claims through the service's leases, on the service's
/// shared connection (no connection of the page's own).
class OperatorActions {
 public:
  explicit OperatorActions(Service& service);

  /// Sends the document again now: a failed one (its latest order in 99)
  /// as `resend --failed` does, settled first; a new one (no order) as
  /// `send --pending` does. 409 for one under way, sent or voided.
  ActionResult resendNow(int32_t company, int64_t numreg, const std::string& tokenName);
  /// Settles every order of the document with the WMS, as `reconcile
  /// --numreg` does.
  ActionResult reconcile(int32_t company, int64_t numreg, const std::string& tokenName);
  /// Hands a document that needs attention back to the service with a fresh
  /// failure count: it is retried at the service's next look. 409 for one
  /// that does not need attention.
  ActionResult markForRetry(int32_t company, int64_t numreg, const std::string& tokenName);

 private:
  SenderIdentity who(const std::string& tokenName) const;
  ActionResult resendNow(const ado::ConnectionPtr& erp, int32_t company, int64_t numreg, const std::string& tokenName);
  ActionResult reconcile(const ado::ConnectionPtr& erp, int32_t company, int64_t numreg, const std::string& tokenName);
  ActionResult markForRetry(ado::Connection& db, int32_t company, int64_t numreg, const std::string& tokenName);

  Service& service_;
};

}  // namespace kora::cli
