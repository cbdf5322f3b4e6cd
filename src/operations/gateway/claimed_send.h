#pragma once

#include <functional>
#include <optional>

#include "gateway/batch_sender.h"
#include "store/documents.h"
#include "store/lease.h"

namespace kora::cli {

/// Runs under a document's lease, before its send: an outcome from it
/// stands for the document's, which is then not sent.
using UnderLease = std::function<std::optional<SendOutcome>(const DocumentRef&)>;

/// Sends a document under its lease: claims it as `due`, runs `first` and
/// the send, releases it. A document that another sender holds, or that is
/// no longer due (sent meanwhile), is skipped with exit code 0 and nothing
/// written.
SendOutcome sendClaimed(BatchSender& sender, Leases& leases, int32_t company, const DocumentRef& document, Due due,
                        const UnderLease& first = {});

}  // namespace kora::cli
