#include <cstdlib>
#include <iostream>

#include "automation/error.h"
#include "commands.h"
#include "ado/connection.h"
#include "database/erp_database.h"
#include "database/server_database.h"

namespace kora::cli {
namespace {

void printSummary(const std::string& path) {
  auto summary = database::summarize(path);
  std::cout << "Database " << path << "\n\nCompanies:\n";
  if (summary.companies.empty()) std::cout << "  (no WMS settings)\n";
  for (const auto& c : summary.companies)
    std::cout << "  " << c.company << ": WMS " << (c.active ? "active" : "not active") << ", " << c.baseUrl << "\n";
  std::cout << "\nTables:\n";
  for (const auto& t : summary.tables) std::cout << "  " << t.table << ": " << t.rows << " rows\n";
}

}  // namespace

void addInitDbCommand(CLI::App& app) {
  struct Options {
    std::string db;
    bool server = false;
    bool demo = false;
    bool force = false;
  };
  auto options = std::make_shared<Options>();
  auto* cmd = app.add_subcommand(
      "init-db", "Create the ERP tables the plug-in uses: an embedded SQLite file, or a database on a server");
  auto* db = cmd->add_option("--db", options->db, "Path of the database file to create");
  // The connection string holds a password: it comes from the environment,
  // never from the command line.
  auto* server = cmd->add_flag("--server", options->server,
                               "Create them in the server database that KORA_DB_CONNECTION names (PostgreSQL or "
                               "SQL Server, see docs/databases.md)");
  db->excludes(server);
  server->excludes(db);
  cmd->add_flag("--demo", options->demo, "Load the demo data set (companies, warehouses, causals, documents)");
  cmd->add_flag("--force", options->force, "Replace the file if it already exists");
  cmd->callback([options] {
    if (options->server) {
      const char* target = std::getenv("KORA_DB_CONNECTION");
      if (!target || !*target) throw CLI::ValidationError("--server", "KORA_DB_CONNECTION names no database");
      auto conn = ado::openConnection(target);
      database::createServerSchema(*conn, options->demo);
      std::cout << "Created the ERP tables" << (options->demo ? " and the demo data" : "") << " on the "
                << (conn->engine() == ado::Engine::Postgres ? "PostgreSQL" : "SQL Server") << " server.\n";
      return;
    }
    if (options->db.empty()) throw CLI::ValidationError("init-db", "give --db <file> or --server");
    database::createDatabase(options->db, {.demo = options->demo, .overwrite = options->force});
    printSummary(options->db);
  });
}

}  // namespace kora::cli
