#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/connection.h"
#include "dal/picking_order_state.h"
#include "console/exit_codes.h"
#include "external/wms_process_state.h"
#include "gateway/component_dal.h"
#include "store/picking_orders.h"
#include "store/unsettled_orders.h"

namespace kora::cli {

/// What became of one picking order.
struct Settlement {
  enum class Decision {
    Transmitted,  ///< the WMS holds its process confirmed or picked: state 2
    Failed,       ///< the WMS holds nothing live under its key: state 99, safe to resend
    VoidedFailed, ///< its process was open: voided in the WMS (and reported voided), then state 99
    Voided,       ///< a transmitted order whose process the WMS holds voided: state 7
    Unchanged,    ///< nothing to settle (a failed order whose process is not confirmed)
    Left,         ///< could not be settled: left as it was, `reason` says why
    Deferred,     ///< left alone on purpose: a sender holds its document, or it is too young
  };
  PickingOrder order;
  std::string recordedAt;
  /// What the WMS answered; empty when it was not asked or gave no answer.
  std::optional<external::WmsProcessState> wms;
  Decision decision = Decision::Left;
  int32_t stateAfter = 0;  ///< the order's state once settled (as it was when left)
  std::string reason;
  /// Left because of the WMS (no answer, refusal, garbage), not for a reason of our own.
  bool wmsFault = false;
  bool applied = false;  ///< false in a dry run

  /// What an order's settlement means for the exit code.
  ExitCode code() const;
};

/// "set to 2 (transmitted)", "would void, then set to 99" ...
std::string decisionText(const Settlement& s, bool dryRun);
/// The decision in one word, for metrics: "transmitted", "failed",
/// "voided-failed", "voided", "unchanged", "left", "deferred".
std::string_view decisionName(Settlement::Decision decision);
/// The WMS's answer for the table: "confirmed", "(no answer)" ...
std::string wmsText(const Settlement& s);

/// How far a settlement may go.
enum class SettlePolicy {
  /// An order in 0 or 1: confirmed or picked → 2, unknown or voided → 99,
  /// open → voided in the WMS, then 99.
  Full,
  /// A failed order (99) before its document is sent again: a process the
  /// WMS reports confirmed or picked → 2; an open one (a confirmation may
  /// still land on it) is voided and the order stays 99; anything else
  /// leaves it as it is.
  BeforeResend,
  /// Any order of one document asked about by hand: confirmed or picked → 2;
  /// voided → 7 for an order in 2, 99 otherwise; unknown → 99; open →
  /// voided in the WMS, then 99.
  Document,
};

/// Asks the WMS about picking orders and settles them, one company's client
/// at a time. Each decision is logged at "Info" with the master key. The
/// state is changed only when the order is still in the state it was read
/// in, so a send that finishes meanwhile is never overwritten.
class Reconciler {
 public:
  /// `erp` runs the component's data-access class and the state updates.
  Reconciler(ado::ConnectionPtr erp, bool dryRun);
  ~Reconciler();

  Settlement settle(const PickingOrder& order, SettlePolicy policy, std::string recordedAt = {});
  /// An order left alone on purpose, logged as settle() logs its decisions.
  Settlement defer(const PickingOrder& order, std::string reason, std::string recordedAt = {});

 private:
  struct CompanyLink;
  CompanyLink& linkOf(int32_t company);
  using State = dal::PickingOrderState;
  void apply(Settlement& s, State state);
  void log(const Settlement& s);

  ado::ConnectionPtr erp_;
  bool dryRun_;
  std::unique_ptr<ComponentDal> dal_;
  std::map<int32_t, std::unique_ptr<CompanyLink>> links_;
};

}  // namespace kora::cli
