#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ado/connection.h"

namespace kora::cli {

/// A registered document of a company.
struct DocumentRef {
  int64_t numreg = 0;
  std::string documentCode;  ///< DO11_DOCUM_MG36
};

/// The document with this registration number in the company, if any.
std::optional<DocumentRef> findDocument(ado::Connection& connection, int32_t company, int64_t numreg);

/// Registered documents whose type is configured for the WMS and that have
/// no picking order transmitted (2, 5) nor one still recorded or under way
/// (0, 1): what `send --pending` sends.
std::vector<DocumentRef> pendingDocuments(ado::Connection& connection, int32_t company);

/// Documents whose latest picking order failed (99), dated on or after
/// `since` (YYYY-MM-DD) when given: what `resend --failed` sends.
std::vector<DocumentRef> failedDocuments(ado::Connection& connection, int32_t company,
                                         const std::optional<std::string>& since);

/// The warehouses of the document's rows (the header's for a row without
/// one) that the WMS does not run in the company.
std::vector<std::string> warehousesOutsideWms(ado::Connection& connection, int32_t company, int64_t numreg);

/// Whether the company's WMS settings exist (a WM00_CONFIG row).
bool hasWmsSettings(ado::Connection& connection, int32_t company);

}  // namespace kora::cli
