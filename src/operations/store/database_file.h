#pragma once

#include <string>

namespace kora::cli {

/// Refuses (exit 2, one line) a database path that is not an existing
/// SQLite file: missing, not a regular file, empty, or without SQLite's
/// header. Nothing is created or changed.
void checkDatabaseFile(const std::string& path);

/// The connection string of the SQLite file at `path`, taken as it stands:
/// quoted, so that blanks, ';' and '=' stay part of the name.
std::string sqliteConnectionString(const std::string& path);

}  // namespace kora::cli
