#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ado/provider_error.h"
#include "automation/error.h"

/// SQLite's result codes as provider errors (ado/provider_error.h).
/// Header-only, so the tools that create databases report the same way.
namespace kora::ado::provider {

static_assert(kSqliteUniqueViolation == SQLITE_CONSTRAINT_UNIQUE);

/// The provider number for an SQLite (extended) result code.
inline int32_t numberFor(int nativeCode) {
  switch (nativeCode & 0xFF) {
    case SQLITE_ERROR: return kErrorsInCommand;
    case SQLITE_CONSTRAINT: return kIntegrityViolation;
    default: return kUnspecified;
  }
}

/// The error for an SQLite result code and the database's message.
inline automation::Error error(int nativeCode, std::string_view message) {
  return {numberFor(nativeCode), "[SQLite " + std::to_string(nativeCode) + "] " + std::string(message), nativeCode};
}

}  // namespace kora::ado::provider
