// `init-db`: creates the ERP database: an embedded SQLite file, or the
// tables on a database server.
#include <iostream>

#include "automation/error.h"
#include "command.h"
#include "store/database.h"
#include "store/database_creation.h"
#include "database/erp_database.h"
#include "database/schema_version.h"
#include "database/server_database.h"
#include "store/schema_check.h"

namespace kora::cli {

namespace {

struct InitDbOptions {
  std::string db;
  bool demo = false;
  bool force = false;
  bool upgrade = false;
};

// Brings an existing database to the schema version of this build, each
// step in one transaction; data that a step cannot take is named first.
ExitCode upgradeDb(GlobalOptions options, const std::string& db) {
  options.db = db;
  const DatabaseTarget target = resolveDatabase(options);
  auto conn = openDatabase(target);
  const int found = database::schemaVersion(*conn);
  if (found == 0) checkSchema(*conn, target, SchemaUse::Current);  // names the missing tables
  if (found >= database::kSchemaVersion) {
    std::cout << "The database is at schema version " << found << " already: nothing to upgrade.\n";
    return ExitCode::Ok;
  }
  std::string blocked;
  for (int to = found + 1; to <= database::kSchemaVersion; ++to)
    for (const auto& b : database::upgradeBlockers(*conn, to)) blocked += (blocked.empty() ? "" : "; ") + b;
  if (!blocked.empty())
    throw failure("the database cannot take schema version " + std::to_string(database::kSchemaVersion) + ": " +
                  blocked + "; then run the upgrade again. Nothing changed");
  try {
    database::upgradeSchema(*conn);
  } catch (const automation::Error& e) {
    throw failure("the upgrade to schema version " + std::to_string(database::kSchemaVersion) +
                  " failed and was rolled back: " + e.description());
  }
  std::cout << "Upgraded the database from schema version " << found << " to " << database::kSchemaVersion << ".\n";
  return ExitCode::Ok;
}

void printSummary(const std::string& path) {
  auto summary = database::summarize(path);
  std::cout << "Database " << path << "\n\nCompanies:\n";
  if (summary.companies.empty()) std::cout << "  (no WMS settings)\n";
  for (const auto& c : summary.companies)
    std::cout << "  " << c.company << ": WMS " << (c.active ? "active" : "not active") << ", " << c.baseUrl << "\n";
  std::cout << "\nTables:\n";
  for (const auto& t : summary.tables) std::cout << "  " << t.table << ": " << t.rows << " rows\n";
}

// Creates the tables (and the demo data) in an existing, empty server database.
ExitCode initServer(GlobalOptions options, const std::string& db, bool demo) {
  options.db = db;
  auto conn = openDatabase(resolveDatabase(options));
  const bool postgres = conn->engine() == ado::Engine::Postgres;
  try {
    database::createServerSchema(*conn, demo);
  } catch (const automation::Error& e) {
    throw failure("the server refused the ERP tables: " + e.description());
  }
  std::cout << "Created the ERP tables" << (demo ? " and the demo data" : "") << " on the "
            << (postgres ? "PostgreSQL" : "SQL Server") << " server.\n";
  return ExitCode::Ok;
}

ExitCode initDb(const GlobalOptions& globals, const InitDbOptions& o) {
  std::string path = o.db.empty() ? globals.db : o.db;
  if (o.upgrade) return upgradeDb(globals, path);
  if (namesServer(path)) return initServer(globals, path, o.demo);
  if (path.find('=') != std::string::npos)
    throw usage("init-db creates a SQLite file (give its path with --db FILE) or the tables on a server (a SQL "
                "Server provider or an ODBC Driver=/DSN= string), not a SQLite connection string");
  if (!o.force && std::filesystem::exists(path))
    throw failure("'" + path + "' already exists: pass --force to replace it, or name another file with --db");
  createDatabaseFile(path, {.demo = o.demo}, o.force);
  printSummary(path);
  return ExitCode::Ok;
}

}  // namespace

void addInitDbCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<InitDbOptions>();
  auto* cmd = app.add_subcommand("init-db",
                                 "Create the ERP database with every table the plug-in uses: an embedded SQLite file, "
                                 "or the tables in an empty database on a PostgreSQL or SQL Server server");
  cmd->add_option("--db", o->db,
                  "Path of the database file to create, or a server connection string without its password "
                  "(KORA_DB_PASSWORD or --db-password-file; see docs/databases.md). Default: the global --db, "
                  "erp.sqlite");
  auto* demo = cmd->add_flag("--demo", o->demo, "Load the demo data set (companies, warehouses, causals, documents)");
  auto* force =
      cmd->add_flag("--force", o->force, "Replace the file if it already exists (a server database is never replaced)");
  auto* upgrade = cmd->add_flag("--upgrade", o->upgrade,
                                "Bring an existing database (file or server) to this kora-wms's schema version, each "
                                "step in one transaction; its data is kept. Refused, with nothing changed, when its "
                                "data cannot take a step (it names what to settle first)");
  upgrade->excludes(force)->excludes(demo);
  cmd->footer(
      "Exit codes: 0 created or upgraded; 2 the file exists (without --force), the folder or the server cannot be "
      "used, or the upgrade is refused; 64 bad usage.\n"
      "Examples:\n  kora-wms init-db --db erp.sqlite --demo\n  kora-wms --db erp.sqlite init-db --upgrade");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return initDb(globals, *o); }; });
}

}  // namespace kora::cli
