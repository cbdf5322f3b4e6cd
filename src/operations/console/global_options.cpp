#include "console/global_options.h"

#include <CLI/CLI.hpp>

namespace kora::cli {

void addGlobalOptions(CLI::App& app, GlobalOptions& options) {
  app.add_option("--db", options.db,
                 "The ERP database: a SQLite file (default erp.sqlite in the current folder), or a connection "
                 "string: \"Provider=SQLite;Data Source=erp.sqlite\", a SQL Server one as the ERP has it "
                 "(\"Provider=SQLNCLI11;Data Source=host;Initial Catalog=ERP;User ID=kora\") or an ODBC one "
                 "(\"Driver=PostgreSQL Unicode;Server=host;Database=erp;UID=kora\"). A connection string may "
                 "not hold a password: give it in KORA_DB_PASSWORD or --db-password-file")
      ->capture_default_str();
  app.add_option("--db-password-file", options.dbPasswordFile,
                 "File holding the database server's password (first line); KORA_DB_PASSWORD otherwise. The "
                 "embedded SQLite database takes none");
  app.add_option("--log", options.logFile,
                 "Append the logging service's lines (time, level, class, procedure, message) to FILE: a new file or "
                 "an existing regular one, never a link nor the database's own files")
      ->envname("KORA_SRVLOG_FILE");
  app.add_option("--log-level", options.logLevel, "Lowest level written to the log file")
      ->envname("KORA_SRVLOG_LEVEL")
      ->check(CLI::IsMember({"Trace", "Debug", "Info", "Warning", "Error"}, CLI::ignore_case))
      ->capture_default_str();
  app.add_option("--trace-sql", options.traceSql,
                 "Append every command text that the component, the host and the batch class pass to the "
                 "database connection, before any dialect translation, to FILE (a new file or an existing regular "
                 "one, never a link nor the database's own files): one JSON object per line with text, params and "
                 "options (a value bound to WM00_WAPASSWORD is written as ***)");
}

}  // namespace kora::cli
