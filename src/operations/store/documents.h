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

/// New documents: registered, of a type configured to be sent automatically
/// (WM02_INDINVIO 0), and without any picking order. What `send --pending`
/// and the service send; a failed one is retried, a voided one (7) and one
/// of a type sent on demand are never sent on their own.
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

/// The companies with WMS settings (a WM00_CONFIG row), in order.
std::vector<int32_t> configuredCompanies(ado::Connection& connection);

}  // namespace kora::cli
