// `wms-enabled`: the batch class's IsWmsEnabled for a company.
#include <iostream>

#include "batch_sender.h"
#include "command.h"
#include "session.h"

namespace kora::cli {

namespace {

ExitCode askWmsEnabled(const GlobalOptions& globals, int32_t company) {
  ComponentSession session(globals, SchemaUse::OlderNoted, Access::ReadOnly);
  BatchSender sender(session.runtime, session.erp, *session.reader, company);
  if (sender.wmsEnabled()) {
    std::cout << "The WMS integration is active for company " << company << ".\n";
    return ExitCode::Ok;
  }
  std::cout << "The WMS integration is not active for company " << company << ".\n";
  return ExitCode::WmsFailed;
}

}  // namespace

void addWmsEnabledCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto company = std::make_shared<int32_t>(0);
  auto* cmd = app.add_subcommand("wms-enabled", "Tell whether the WMS integration is active for a company");
  cmd->add_option("--company", *company, "Company code")->required();
  cmd->footer(
      "Asks the batch class (IsWmsEnabled): active when the company's WM00_CONFIG row has WM00_FLGWMSATTIVO = 1.\n"
      "Exit codes: 0 active; 1 not active, which is also the answer when the query itself fails (the batch class "
      "answers False then); 2 the database cannot be opened; 64 bad usage.\n"
      "Example:\n  kora-wms wms-enabled --company 1");
  cmd->callback([&globals, &selected, company] {
    selected = [&globals, company] { return askWmsEnabled(globals, *company); };
  });
}

}  // namespace kora::cli
