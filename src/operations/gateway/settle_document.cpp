/*
 * Settles the orders of one document, taking the document from the first order. With a lease
 * table, a real run claims the document's lease and keeps it in `held` until the call returns,
 * while a dry run only asks who holds it. Any holder defers every order. Otherwise each live order
 * younger than `minAge` is deferred and every other one is settled. Every order adds exactly one
 * Settlement to `done`.
 */
#include "gateway/settle_document.h"

#include <optional>

#include "dal/picking_order_state.h"

namespace kora::cli {

void settleDocument(Reconciler& reconciler, Leases* leases, bool dryRun,
                    const std::vector<const UnsettledOrder*>& orders, SettlePolicy policy, int minAge,
                    std::vector<Settlement>& done) {
  // `orders` must not be empty: front() on an empty vector is undefined.
  const PickingOrder& first = orders.front()->order;
  const int64_t numreg = std::stoll(first.numreg);
  std::optional<LeaseGuard> held;
  if (leases) {
    std::optional<LeaseOwner> holder;
    if (dryRun) {
      holder = leases->heldByOther(first.company, numreg);
    } else if (const auto claim = leases->claim(first.company, numreg, Due::Settle);
               claim.outcome == Leases::Outcome::Taken) {
      held.emplace(*leases, first.company, numreg);
    } else {
      holder = claim.holder;
    }
    if (holder) {
      for (const auto* u : orders)
        done.push_back(
            reconciler.defer(u->order, "another sender holds its document (" + holder->describe() + ")", u->recordedAt));
      return;
    }
  }
  // Reached with the lease held, with no lease table, or on a dry run that found no holder.
  for (const auto* u : orders) {
    if (dal::isLive(u->order.state) && u->ageSeconds < minAge) {
      done.push_back(reconciler.defer(u->order,
                                      "recorded " + std::to_string(u->ageSeconds) +
                                          " s ago, and a send that takes no lease may still be running: settled once "
                                          "it is " + std::to_string(minAge) + " s old (KORA_SETTLE_MIN_AGE_S)",
                                      u->recordedAt));
      continue;
    }
    done.push_back(reconciler.settle(u->order, policy, u->recordedAt));
  }
}

}  // namespace kora::cli
