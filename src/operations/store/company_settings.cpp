/*
 * Reads and writes a company's WMS settings in WM00_CONFIG, and counts its document types in
 * WM02_LISTEWMS. readCompanySettings turns the company's row into CompanySettings, trimming text
 * as trimmed does. writeCompanySettings first makes sure the row exists, then runs one UPDATE for
 * each field the change carries.
 */
#include "store/company_settings.h"

#include <vector>

#include "automation/conversions.h"

namespace kora::cli {

namespace {

using automation::Variant;

// RTrimN as the component applies it: Null gives empty text, trailing
// blanks go.
std::string trimmed(const Variant& value) {
  if (value.isNull() || value.isEmpty()) return {};
  std::string text = automation::CStr(value);
  // Only spaces are trimmed. For all-space text, find_last_not_of gives npos, and npos + 1 wraps
  // to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::optional<CompanySettings> readCompanySettings(ado::Connection& connection, int32_t company) {
  auto rs = connection.execute(
      "SELECT WM00_FLGWMSATTIVO, WM00_WABASEURL, WM00_WAUTENTE, WM00_WAPASSWORD, WM00_WAAMBIENTE, WM00_XLEAMBIENTE "
      "FROM WM00_CONFIG WHERE WM00_DITTA_CG18 = ?",
      {Variant(company)}, ado::adCmdText);
  // A company with no row gives nullopt, not default settings.
  if (rs->eof()) return std::nullopt;
  CompanySettings settings;
  const Variant flag = rs->value(size_t{0});
  // A Null or Empty flag stays nullopt, so active() is false.
  if (!flag.isNull() && !flag.isEmpty()) settings.activeFlag = automation::CLng(flag);
  settings.baseUrl = trimmed(rs->value(size_t{1}));
  settings.user = trimmed(rs->value(size_t{2}));
  settings.storedPassword = trimmed(rs->value(size_t{3}));
  settings.wmsEnvironment = trimmed(rs->value(size_t{4}));
  settings.suiteEnvironment = trimmed(rs->value(size_t{5}));
  return settings;
}

bool writeCompanySettings(ado::Connection& connection, int32_t company, const SettingsChange& change) {
  const auto options = ado::adCmdText | ado::adExecuteNoRecords;
  // One statement, so that two processes setting up the same company make
  // one row between them.
  long inserted = 0;
  // The row is created with flag 0 only when it is missing. inserted receives the affected-row
  // count: 1 when the row was created, 0 otherwise.
  connection.execute(
      "INSERT INTO WM00_CONFIG (WM00_DITTA_CG18, WM00_FLGWMSATTIVO) SELECT ?, 0 "
      "WHERE NOT EXISTS (SELECT 1 FROM WM00_CONFIG WHERE WM00_DITTA_CG18 = ?)",
      {Variant(company), Variant(company)}, options, &inserted);
  // Fixed texts, one column each; only the values are bound.
  auto set = [&](const char* sql, const Variant& value) {
    connection.execute(sql, {value, Variant(company)}, options);
  };
  // Fields left unset keep their stored values. true is written as 1 and false as 0, matching
  // active().
  if (change.active) set("UPDATE WM00_CONFIG SET WM00_FLGWMSATTIVO = ? WHERE WM00_DITTA_CG18 = ?",
                         Variant(int32_t{*change.active ? 1 : 0}));
  if (change.baseUrl) set("UPDATE WM00_CONFIG SET WM00_WABASEURL = ? WHERE WM00_DITTA_CG18 = ?", Variant(*change.baseUrl));
  if (change.user) set("UPDATE WM00_CONFIG SET WM00_WAUTENTE = ? WHERE WM00_DITTA_CG18 = ?", Variant(*change.user));
  if (change.storedPassword)
    set("UPDATE WM00_CONFIG SET WM00_WAPASSWORD = ? WHERE WM00_DITTA_CG18 = ?", Variant(*change.storedPassword));
  if (change.wmsEnvironment)
    set("UPDATE WM00_CONFIG SET WM00_WAAMBIENTE = ? WHERE WM00_DITTA_CG18 = ?", Variant(*change.wmsEnvironment));
  if (change.suiteEnvironment)
    set("UPDATE WM00_CONFIG SET WM00_XLEAMBIENTE = ? WHERE WM00_DITTA_CG18 = ?", Variant(*change.suiteEnvironment));
  return inserted > 0;
}

// Counts every row for the company, whatever its mode.
int64_t documentTypesConfigured(ado::Connection& connection, int32_t company) {
  auto rs = connection.execute("SELECT COUNT(*) FROM WM02_LISTEWMS WHERE WM02_DITTA_CG18 = ?", {Variant(company)},
                               ado::adCmdText);
  return automation::CLng(rs->value(size_t{0}));
}

}  // namespace kora::cli
