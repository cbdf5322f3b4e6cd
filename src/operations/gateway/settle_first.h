#pragma once

#include <cstdint>
#include <optional>

#include "ado/connection.h"
#include "gateway/batch_sender.h"
#include "store/documents.h"
#include "gateway/reconcile_orders.h"

namespace kora::cli {

/// Before a failed document is sent again, its orders that may hide a live
/// process are settled with the WMS: an order in 0 or 1 as reconcile does it,
/// one in 99 only when its process turns out confirmed (its answer was lost).
/// A document with a confirmed process, or one the WMS could not be asked
/// about, is not sent: a process is never confirmed twice. An order in 0 or
/// 1 younger than `minAge` seconds may belong to a send that takes no lease
/// (the ERP's, the batch entry's) and is left alone, and the document with
/// it. Gives the outcome that stands for the document's, or none when it may
/// be sent.
std::optional<SendOutcome> settleFirst(Reconciler& reconciler, ado::Connection& reader, int32_t company,
                                       const DocumentRef& doc, int minAge);

}  // namespace kora::cli
