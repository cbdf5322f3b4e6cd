// kora-wms: the operator's command line for the WMS plug-in.
#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "console/argument_check.h"
#include "automation/error.h"
#include "command.h"
#include "store/database.h"
#include "console/global_options.h"
#include "help_format.h"
#include "console/shown.h"

namespace {

using kora::cli::ExitCode;

int code(ExitCode c) { return static_cast<int>(c); }

// One line on stderr, cut to a readable length: an echoed value may be huge.
void report(std::string_view message) { std::cerr << "kora-wms: " << kora::cli::readableLine(message) << "\n"; }

// A command whose log or trace could not be written did not do all it was
// asked: the first such failure is reported and the exit code is at least 2.
int ended(ExitCode c, const kora::cli::GlobalOptions& globals) {
  auto error = globals.outputErrors->first();
  if (!error) return code(c);
  std::cout << std::flush;
  report(*error);
  return code(c == ExitCode::Ok || c == ExitCode::WmsFailed ? ExitCode::Failed : c);
}

// CLI11's own message, in one line, with where to find the right usage.
int badUsage(const CLI::App& app, const CLI::ParseError& e) {
  std::string message = e.what();
  std::replace(message.begin(), message.end(), '\n', ' ');
  std::string helpCommand = "kora-wms";
  const CLI::App* chosen = &app;
  while (!chosen->get_subcommands().empty()) {
    chosen = chosen->get_subcommands().front();
    helpCommand += " " + chosen->get_name();
  }
  if (chosen != &app && message == "A subcommand is required") {
    // A command of commands (config) given alone: name the ones it has.
    std::string names;
    for (const CLI::App* sub : chosen->get_subcommands({})) names += (names.empty() ? "" : " or ") + sub->get_name();
    message = helpCommand + " needs one of its commands: " + names;
  }
  helpCommand += " --help";
  if (app.get_subcommands().empty()) {
    // A word that is no command is left over; none at all means no command.
    const auto extra = app.remaining();
    message = extra.empty() ? "a command is required" : "unknown command '" + extra.front() + "'";
    if (!extra.empty() && extra.front().starts_with("-")) message = e.what();
  }
  report(message + " (see '" + helpCommand + "')");
  return code(ExitCode::Usage);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kora-wms: the WMS integration of the ERP's document registration", "kora-wms"};
  // Set first: each command takes the formatter its parent has when added.
  app.formatter(std::make_shared<kora::cli::WrappedHelp>());
  app.footer(std::string(kora::cli::kExitCodesHelp) +
             "\nGlobal options go before the command (given after it, they are taken all the same): "
             "kora-wms --db FILE --log FILE send ...\n"
             "Examples:\n  kora-wms demo\n  kora-wms --db erp.sqlite send --company 1 --pending");
  app.set_version_flag("--version", std::string("kora-wms ") + KORA_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  kora::cli::GlobalOptions globals;
  kora::cli::addGlobalOptions(app, globals);
  kora::cli::Run selected;
  kora::cli::addDemoCommand(app, globals, selected);
  kora::cli::addSendCommand(app, globals, selected);
  kora::cli::addResendCommand(app, globals, selected);
  kora::cli::addReconcileCommand(app, globals, selected);
  kora::cli::addOrdersCommand(app, globals, selected);
  kora::cli::addVoidCommand(app, globals, selected);
  kora::cli::addWmsEnabledCommand(app, globals, selected);
  kora::cli::addServeCommand(app, globals, selected);
  kora::cli::addHistoryCommand(app, globals, selected);
  kora::cli::addStatusCommand(app, globals, selected);
  kora::cli::addInitDbCommand(app, globals, selected);
  kora::cli::addEncryptPasswordCommand(app, selected);
  kora::cli::addConfigCommand(app, globals, selected);
  kora::cli::addCheckCommand(app, globals, selected);
  auto checked = kora::cli::checkArguments(app, "kora-wms", std::vector<std::string>(argv + 1, argv + argc));
  if (!checked.mistake.empty()) {
    report(checked.mistake);
    return code(ExitCode::Usage);
  }
  try {
    // The parser reads a vector from its end.
    std::reverse(checked.args.begin(), checked.args.end());
    app.parse(checked.args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return badUsage(app, e);
  } catch (const kora::cli::CliError& e) {
    report(e.message());
    return code(e.code());
  }
  try {
    return ended(selected(), globals);
  } catch (const kora::cli::CliError& e) {
    std::cout << std::flush;
    report(e.message());
    return ended(e.code(), globals);
  } catch (const kora::automation::Error& e) {
    std::cout << std::flush;
    const std::string text = kora::cli::databaseFailureText(e);
    report(text == e.description() ? text + " (error " + std::to_string(e.number()) + ")" : text);
    return ended(ExitCode::Failed, globals);
  } catch (const std::exception& e) {
    std::cout << std::flush;
    report(e.what());
    return ended(ExitCode::Failed, globals);
  }
}
