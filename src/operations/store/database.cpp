/*
 * Turns the --db option into a DatabaseTarget and opens connections to it. resolveDatabase tells
 * an SQLite file apart from a server database named by a provider or ODBC string, and rejects a
 * string that carries a password. The password comes from a file or from KORA_DB_PASSWORD and is
 * added only inside openDatabase. openDatabase checks that an SQLite file still exists, opens the
 * connection and reports any failure as DatabaseUnreachable, with text from databaseFailureText.
 */
#include "store/database.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "ado/connection_string.h"
#include "ado/errors.h"
#include "ado/odbc/target.h"
#include "store/connection_loss.h"
#include "store/database_file.h"
#include "console/exit_codes.h"

namespace kora::cli {

namespace {

// The password of a server database: the file's first line, or the
// variable. Read even though the embedded database takes none, so that a
// file that cannot be read is reported rather than ignored.
std::string passwordOf(const GlobalOptions& options) {
  // With no file given, the password is the variable's value, or empty text when it is unset.
  if (options.dbPasswordFile.empty()) {
    const char* env = std::getenv("KORA_DB_PASSWORD");
    return env ? env : "";
  }
  std::ifstream in(options.dbPasswordFile);
  if (!in) throw failure("cannot read the database password file '" + options.dbPasswordFile + "': check the path and its permissions");
  std::string line;
  // Only the first line is used, and an empty file gives an empty password. A trailing CR from a
  // CRLF file is dropped; other whitespace is kept.
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The value in ODBC braces, which hold any character ("}}" for "}").
std::string braced(const std::string& value) {
  // Example: a}b becomes {a}}b}.
  std::string out = "{";
  for (char c : value) {
    out.push_back(c);
    if (c == '}') out.push_back('}');
  }
  return out + "}";
}

}  // namespace

DatabaseTarget resolveDatabase(const GlobalOptions& options) {
  const std::string password = passwordOf(options);
  DatabaseTarget target;
  // Without an '=', the option is a bare SQLite path, e.g. --db data.db.
  if (options.db.find('=') == std::string::npos) {
    target.path = options.db;
    target.connectionString = sqliteConnectionString(options.db);
  } else {
    std::optional<ado::detail::ConnectionString> parsed;
    try {
      parsed.emplace(options.db);
    } catch (const automation::Error&) {
      throw usage("the connection string given with --db cannot be read: write it as key=value pairs separated by ';'");
    }
    // Both spellings of the key are rejected, so the password can come only from the variable or
    // the file.
    if (parsed->value("Password") || parsed->value("Pwd"))
      throw usage("the connection string given with --db holds a password: remove it and give the password in "
                  "KORA_DB_PASSWORD or --db-password-file");
    std::optional<ado::odbc::Target> server;
    try {
      server = ado::odbc::targetOf(*parsed);
    } catch (const automation::Error& e) {
      // Only a missing provider becomes a failure; every other error here is a usage error.
      if (e.number() != ado::errors::kProviderNotFound)
        throw usage("the connection string given with --db cannot be used: " + e.description());
      throw failure("the database provider '" + parsed->value("Provider").value_or("") +
                    "' is not available: use the embedded SQLite database (--db FILE or \"Provider=SQLite;Data "
                    "Source=FILE\"), a SQL Server provider (SQLOLEDB, SQLNCLI11, MSOLEDBSQL) or an ODBC "
                    "Driver=/DSN= string (see docs/databases.md)");
    }
    // A server target skips the file check and keeps the password for openDatabase.
    if (server) {
      target.server = true;
      target.connectionString = options.db;
      target.password = password;
      return target;
    }
    auto source = parsed->value("Data Source");
    if (!source || source->empty())
      throw usage("the connection string given with --db names no Data Source: add \"Data Source=FILE\"");
    target.path = *source;
    target.connectionString = options.db;
  }
  // ":memory:" is an in-memory SQLite database, with no file to check.
  if (target.path != ":memory:") checkDatabaseFile(target.path);
  return target;
}

bool namesServer(const std::string& db) {
  if (db.find('=') == std::string::npos) return false;
  try {
    return ado::odbc::targetOf(ado::detail::ConnectionString(db)).has_value();
  } catch (const automation::Error&) {
    return false;  // resolveDatabase says what is wrong with it
  }
}

std::string databaseFileGone(const DatabaseTarget& target) {
  // An error while checking makes exists return false, so it is reported like a missing file.
  if (target.server || target.path.empty() || target.path == ":memory:") return {};
  std::error_code error;
  if (std::filesystem::exists(target.path, error)) return {};
  return "the database file '" + target.path + "' is gone";
}

ado::ConnectionPtr openDatabase(const DatabaseTarget& target, Access access) {
  std::string text = target.connectionString;
  // Read-only access appends Mode=Read only for SQLite; a server string is left as given.
  if (!target.server && access == Access::ReadOnly) text += ";Mode=Read";
  if (target.server && !target.password.empty()) {
    // Added here, never on the command line: a provider string names it
    // Password, an ODBC string PWD.
    ado::detail::ConnectionString parsed(text);
    // Example: a string with Provider gets ";Password={pw}", and an ODBC string gets ";PWD={pw}".
    text += std::string(parsed.value("Provider") ? ";Password=" : ";PWD=") + braced(target.password);
  }
  const std::string what = target.server ? "the server database" : "the database '" + target.path + "'";
  if (const std::string gone = databaseFileGone(target); !gone.empty())
    throw DatabaseUnreachable("cannot open " + what + ": " + gone);
  try {
    auto connection = ado::openConnection(text);
    // exchange returns the previous flag, so only the first lock wait prints. Connections from the
    // same target share the note, because the lambda copies the lockNote pointer.
    connection->setLockWaitNotice([note = target.lockNote, what] {
      if (note->written.exchange(true)) return;
      std::cerr << "kora-wms: " << what << " is locked by another process: waiting for it (up to 30 s)" << std::endl;
    });
    return connection;
  } catch (const automation::Error& e) {
    throw DatabaseUnreachable("cannot open " + what + ": " + databaseFailureText(e));
  }
}

std::string databaseFailureText(const automation::Error& error) {
  // The low byte of the native error is the primary SQLite code: e.g. 517 & 0xFF is 5.
  const int primary = error.nativeError() & 0xFF;
  if (primary == 5 || primary == 6)  // SQLITE_BUSY, SQLITE_LOCKED
    return "the database stayed locked by another process for the whole wait (30 s): try again once that process "
           "is done";
  return error.description();
}

}  // namespace kora::cli
