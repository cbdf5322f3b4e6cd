// kora-wms: the operator's command line for the WMS plug-in.
#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "automation/error.h"
#include "command.h"
#include "global_options.h"

namespace {

using kora::cli::ExitCode;

int code(ExitCode c) { return static_cast<int>(c); }

// CLI11's own message, in one line, with where to find the right usage.
int badUsage(const CLI::App& app, const CLI::ParseError& e) {
  std::string message = e.what();
  std::replace(message.begin(), message.end(), '\n', ' ');
  std::string helpCommand = "kora-wms --help";
  for (const auto* sub : app.get_subcommands())
    helpCommand = "kora-wms " + sub->get_name() + " --help";
  if (app.get_subcommands().empty()) {
    // A word that is no command is left over; none at all means no command.
    const auto extra = app.remaining();
    message = extra.empty() ? "a command is required" : "unknown command '" + extra.front() + "'";
    if (!extra.empty() && extra.front().starts_with("-")) message = e.what();
  }
  std::cerr << "kora-wms: " << message << " (see '" << helpCommand << "')\n";
  return code(ExitCode::Usage);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kora-wms: the WMS integration of the ERP's document registration"};
  app.footer(std::string(kora::cli::kExitCodesHelp) +
             "\nGlobal options go before the command: kora-wms --db FILE --log FILE send ...");
  app.require_subcommand(1);
  kora::cli::GlobalOptions globals;
  kora::cli::addGlobalOptions(app, globals);
  kora::cli::Run selected;
  kora::cli::addDemoCommand(app, globals, selected);
  kora::cli::addSendCommand(app, globals, selected);
  kora::cli::addResendCommand(app, globals, selected);
  kora::cli::addOrdersCommand(app, globals, selected);
  kora::cli::addVoidCommand(app, globals, selected);
  kora::cli::addWmsEnabledCommand(app, globals, selected);
  kora::cli::addInitDbCommand(app, globals, selected);
  kora::cli::addEncryptPasswordCommand(app, selected);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return badUsage(app, e);
  } catch (const kora::cli::CliError& e) {
    std::cerr << "kora-wms: " << e.message() << "\n";
    return code(e.code());
  }
  try {
    return code(selected());
  } catch (const kora::cli::CliError& e) {
    std::cout << std::flush;
    std::cerr << "kora-wms: " << e.message() << "\n";
    return code(e.code());
  } catch (const kora::automation::Error& e) {
    std::cout << std::flush;
    std::cerr << "kora-wms: " << e.description() << " (error " << e.number() << ")\n";
    return code(ExitCode::Failed);
  } catch (const std::exception& e) {
    std::cout << std::flush;
    std::cerr << "kora-wms: " << e.what() << "\n";
    return code(ExitCode::Failed);
  }
}
