#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/error.h"

/// Database failures as the platform's data layer reports provider errors:
/// a negative number by kind, the database's own code as the native error,
/// and the database's code and text in the description. The same numbers
/// for every backend, so callers recognise a failure whichever database
/// raised it.
namespace kora::ado::provider {

/// An error in the command text (syntax, unknown table or column...).
inline constexpr int32_t kErrorsInCommand = -2147217900;  // 0x80040E14
/// A constraint violated (unique key, NOT NULL, foreign key, CHECK).
inline constexpr int32_t kIntegrityViolation = -2147217873;  // 0x80040E2F
/// Any other failure of the database (busy, locked, full, I/O, login,
/// connection lost, timeout...).
inline constexpr int32_t kUnspecified = -2147467259;  // 0x80004005

/// SQLite's extended code for a unique key violated, as the native error of
/// an SQLite failure (sqlite3.h's SQLITE_CONSTRAINT_UNIQUE), for callers that
/// are built without SQLite's headers.
inline constexpr int32_t kSqliteUniqueViolation = 2067;

/// An error in the command text found before the database saw it.
inline automation::Error commandTextError(std::string_view detail) {
  return {kErrorsInCommand, "The command text cannot be run: " + std::string(detail)};
}

}  // namespace kora::ado::provider
