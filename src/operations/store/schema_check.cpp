/*
 * Compares a database's schema version with the one this build makes. It refuses, with a one-line
 * failure that names the command to run, a database with no ERP tables, one that is newer, or one
 * that is older where the caller needs the current version. Commands in the messages quote the
 * --db value so that it can be pasted into a shell.
 */
#include "store/schema_check.h"

#include <iostream>

#include "database/schema_version.h"
#include "console/exit_codes.h"

namespace kora::cli {

namespace {

std::string quotedForShell(const std::string& text) {
  // Text without any shell-special character is returned unchanged. Otherwise it is wrapped in
  // single quotes, and each quote inside becomes '\'' (close, escaped quote, reopen), so it's
  // becomes 'it'\''s'.
  if (text.find_first_of(" ;'\"$\\&|<>()*?[]{}!#~`") == std::string::npos) return text;
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// --db as the operator would type it again.
std::string dbArgument(const DatabaseTarget& target) {
  // A server target is given by its connection string and a file target by its path.
  return quotedForShell(target.server ? target.connectionString : target.path);
}

std::string named(const DatabaseTarget& target) {
  return target.server ? "the server database" : "the database '" + target.path + "'";
}

}  // namespace

std::string upgradeCommand(const DatabaseTarget& target) {
  return "kora-wms --db " + dbArgument(target) +
         " init-db --upgrade";
}

int checkSchema(ado::Connection& connection, const DatabaseTarget& target, SchemaUse use) {
  const int version = database::schemaVersion(connection);
  if (version == 0) {
    // A file init-db would refuse to replace without --force: say so, since
    // it may be another program's database.
    if (!target.server)
      throw failure(named(target) + " is not initialised (it has no ERP tables): make it one with 'kora-wms init-db "
                    "--db " + dbArgument(target) + " --force' (which replaces the file), or name another with --db");
    throw failure(named(target) + " is not initialised (it has no ERP tables): create them with 'kora-wms --db " +
                  dbArgument(target) + " init-db'");
  }
  // A database upgraded by a newer build cannot be used here, and no upgrade command applies, so
  // none is offered.
  if (version > database::kSchemaVersion)
    throw failure(named(target) + " is at schema version " + std::to_string(version) + ", newer than this kora-wms (" +
                  std::to_string(database::kSchemaVersion) + "): use the kora-wms that upgraded it");
  if (version == database::kSchemaVersion) return version;
  const std::string older = named(target) + " is at schema version " + std::to_string(version) +
                            "; this kora-wms needs " + std::to_string(database::kSchemaVersion) + ": upgrade it with '" +
                            upgradeCommand(target) + "'";
  // An older version passes only for OlderNoted, after a note on stderr. The value returned is the
  // database's version, not this build's.
  if (use == SchemaUse::Current) throw failure(older + "; nothing changed");
  std::cerr << "kora-wms: note: " << older << "\n";
  return version;
}

void probeDatabase(ado::Connection& connection) {
  // The count itself is discarded; only whether the query succeeds matters.
  connection.execute("SELECT COUNT(*) FROM WM99_SCHEMA", ado::adCmdText);
}

}  // namespace kora::cli
