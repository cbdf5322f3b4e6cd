#pragma once

#include <memory>
#include <string>

// The option parser's App, declared only: its header is large, and only
// the commands that build a command line include it.
namespace CLI {
class App;
}  // namespace CLI

#include "console/output_file.h"

namespace kora::cli {

/// Options given before the command: `kora-wms --db FILE --log FILE send ...`.
struct GlobalOptions {
  std::string db = "erp.sqlite";  ///< a SQLite file, or a connection string (any value with '=')
  std::string dbPasswordFile;     ///< the database password, for providers that take one
  std::string logFile;            ///< the logging service's file; empty: no log file
  std::string logLevel = "Info";  ///< lowest level written to the log file
  std::string traceSql;           ///< JSON-lines file of every command the component ran; empty: none
  /// Write failures of --log and --trace-sql, reported when the command ends.
  std::shared_ptr<OutputErrors> outputErrors = std::make_shared<OutputErrors>();
};

/// Adds the global options to the top-level command.
void addGlobalOptions(CLI::App& app, GlobalOptions& options);

}  // namespace kora::cli
