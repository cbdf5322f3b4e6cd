#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ado/connection.h"

namespace kora::cli {

/// A company's WMS settings (its WM00_CONFIG row), read as the component
/// reads them: Null as empty text, trailing blanks dropped.
struct CompanySettings {
  std::optional<int32_t> activeFlag;  ///< WM00_FLGWMSATTIVO; nothing when Null
  std::string baseUrl;                ///< WM00_WABASEURL
  std::string user;                   ///< WM00_WAUTENTE
  std::string storedPassword;         ///< WM00_WAPASSWORD, enciphered
  std::string wmsEnvironment;         ///< WM00_WAAMBIENTE
  std::string suiteEnvironment;       ///< WM00_XLEAMBIENTE

  /// What the component takes for "active": the flag equal to 1.
  bool active() const { return activeFlag == 1; }
};

/// The company's row, if it has one.
std::optional<CompanySettings> readCompanySettings(ado::Connection& connection, int32_t company);

/// Changes to a company's row: only the values given are written.
struct SettingsChange {
  std::optional<bool> active;
  std::optional<std::string> baseUrl;
  std::optional<std::string> user;
  std::optional<std::string> storedPassword;  ///< already enciphered
  std::optional<std::string> wmsEnvironment;
  std::optional<std::string> suiteEnvironment;
};

/// Writes the change with bound values, creating the company's row (not
/// active unless the change says so) when it has none. True when the row
/// was created.
bool writeCompanySettings(ado::Connection& connection, int32_t company, const SettingsChange& change);

/// The number of document types configured for the WMS in the company (WM02_LISTEWMS).
int64_t documentTypesConfigured(ado::Connection& connection, int32_t company);

}  // namespace kora::cli
