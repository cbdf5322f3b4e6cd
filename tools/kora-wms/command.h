#pragma once

#include <functional>

#include <CLI/CLI.hpp>

#include "console/exit_codes.h"
#include "console/global_options.h"

namespace kora::cli {

/// The work of the command the operator chose, set by its parse callback
/// and run once the whole command line is read.
using Run = std::function<ExitCode()>;

/// Each command adds itself to `app`; when chosen it sets `selected`.
void addInitDbCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addEncryptPasswordCommand(CLI::App& app, Run& selected);
void addSendCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addResendCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addReconcileCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addOrdersCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addVoidCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addWmsEnabledCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addServeCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addHistoryCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addStatusCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addDemoCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addConfigCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);
void addCheckCommand(CLI::App& app, const GlobalOptions& globals, Run& selected);

}  // namespace kora::cli
