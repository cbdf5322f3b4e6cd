#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ado/connection.h"
#include "automation/error.h"
#include "console/global_options.h"

namespace kora::cli {

/// The database a command works on, as the operator named it.
struct DatabaseTarget {
  /// Whether the line about waiting for a lock was written: once for all
  /// the connections to the target.
  struct LockNote {
    std::atomic<bool> written{false};
  };

  std::string connectionString;  ///< what the connection is opened with, without the password
  std::string path;              ///< the SQLite file; empty for a server
  std::string password;          ///< a server's password, added when the connection opens
  bool server = false;           ///< a database server (SQL Server, PostgreSQL) through ODBC
  std::shared_ptr<LockNote> lockNote = std::make_shared<LockNote>();
};

/// How a failure of the database reads for the operator: a lock another
/// process held for the whole wait in words, any other as the database
/// gave it.
std::string databaseFailureText(const automation::Error& error);

/// Reads --db: a bare path, or a connection string when the value holds '='
/// (a SQLite file, a SQL Server provider or an ODBC Driver/DSN; the
/// password of a server from --db-password-file or KORA_DB_PASSWORD).
/// Refuses (exit 2, one line that never repeats the string) a connection
/// string with a password, a provider this build does not have, one without
/// a Data Source, and a path that is not a SQLite database file.
DatabaseTarget resolveDatabase(const GlobalOptions& options);

/// Whether --db names a database server (a SQL Server provider or an ODBC
/// Driver/DSN string) rather than a SQLite file.
bool namesServer(const std::string& db);

/// What a command does to the database.
enum class Access { ReadWrite, ReadOnly };

/// Why the target's SQLite file is out of reach when it went away since
/// it was named (deleted, its volume unmounted); empty when it is there or
/// the target is a server. A connection still open to it would go on
/// reading and writing a file no one else sees.
std::string databaseFileGone(const DatabaseTarget& target);

/// Opens a connection to the target, reporting failures in one line
/// (DatabaseUnreachable, store/connection_loss.h). It never creates a
/// database: a file gone since is out of reach.
/// ReadOnly opens a SQLite file without writing anything to it, so that a
/// read-only file serves the commands that only read.
ado::ConnectionPtr openDatabase(const DatabaseTarget& target, Access access = Access::ReadWrite);

}  // namespace kora::cli
