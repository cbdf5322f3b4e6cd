#pragma once

#include <cstdint>
#include <string>

#include "ado/connection.h"

namespace kora::cli {

/// A short digest of everything that decides whether a document can be
/// sent: its header and rows, and its company's WMS document types and
/// warehouses. A document skipped for good (type not configured, a
/// warehouse outside the WMS, no goods rows) is tried again only once this
/// changes.
std::string documentFingerprint(ado::Connection& connection, int32_t company, int64_t numreg);

}  // namespace kora::cli
