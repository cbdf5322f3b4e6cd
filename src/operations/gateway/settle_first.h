#pragma once

#include <cstdint>
#include <optional>

#include "ado/connection.h"
#include "gateway/batch_sender.h"
#include "store/documents.h"
#include "gateway/reconcile_orders.h"

namespace kora::cli {

/// Before a failed document is sent again, every earlier process of it is
/// asked about, so that a new one is never sent while an earlier one can
/// still become live: an order in 0 or 1 is settled as reconcile does it;
/// one in 99 becomes 2 when its process turns out confirmed (its answer
/// was lost), and its process is voided when the WMS holds it open (a
/// confirmation may still be on its way). A document with a confirmed
/// process, with an open one the WMS does not yet report voided, or with
/// one the WMS could not be asked about, is not sent: a process is never
/// confirmed twice. An order in 0 or
/// 1 younger than `minAge` seconds may belong to a send that takes no lease
/// (the ERP's, the batch entry's) and is left alone, and the document with
/// it. Gives the outcome that stands for the document's, or none when it may
/// be sent.
std::optional<SendOutcome> settleFirst(Reconciler& reconciler, ado::Connection& reader, int32_t company,
                                       const DocumentRef& doc, int minAge);

}  // namespace kora::cli
