#pragma once

#include <vector>

#include "store/lease.h"
#include "gateway/reconcile_orders.h"

namespace kora::cli {

/// Settles one document's orders under its lease (when the database has
/// leases): a document another sender holds is left alone, and so is an
/// order in 0 or 1 younger than the minimum age, since a send that takes
/// no lease (the host's, the batch entry's) may still be running.
/// A dry run only looks at the leases, and takes none.
void settleDocument(Reconciler& reconciler, Leases* leases, bool dryRun,
                    const std::vector<const UnsettledOrder*>& orders, SettlePolicy policy, int minAge,
                    std::vector<Settlement>& done);

}  // namespace kora::cli
