// `history`: the senders' attempts, and `history --prune`.
#include <iostream>

#include "command.h"
#include "store/history_view.h"
#include "registration_number.h"
#include "gateway/session.h"

namespace kora::cli {

namespace {

struct HistoryOptions {
  std::optional<int32_t> company;
  std::string numreg;
  std::string since;
  bool json = false;
  bool prune = false;
  int retentionDays = 90;
};

ExitCode runHistory(const GlobalOptions& globals, const HistoryOptions& o) {
  AttemptFilter filter;
  filter.company = o.company;
  if (!o.numreg.empty()) filter.numreg = parseRegistrationNumber(o.numreg);
  if (!o.since.empty()) filter.sinceMs = parseUtc(o.since, "--since");
  const auto target = resolveDatabase(globals);
  auto db = openDatabase(target, o.prune ? Access::ReadWrite : Access::ReadOnly);
  checkSchema(*db, target, SchemaUse::Current);
  AttemptHistory history(*db);
  if (o.prune) {
    const int64_t pruned = history.prune(systemNowMs() - o.retentionDays * int64_t{86'400'000});
    std::cout << "Pruned " << pruned << " attempt" << (pruned == 1 ? "" : "s") << " older than " << o.retentionDays
              << " day" << (o.retentionDays == 1 ? "" : "s") << ".\n";
    return ExitCode::Ok;
  }
  const auto attempts = history.list(filter);
  if (o.json) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& a : attempts) list.push_back(attemptJson(a));
    std::cout << list.dump(2) << "\n";
    return ExitCode::Ok;
  }
  if (attempts.empty()) {
    std::cout << "No attempts recorded" << (o.company ? " in company " + std::to_string(*o.company) : "")
              << (filter.numreg ? " for document " + std::to_string(*filter.numreg) : "")
              << (o.since.empty() ? "" : " since " + o.since) << ".\n";
    return ExitCode::Ok;
  }
  printAttempts(attempts, std::cout);
  return ExitCode::Ok;
}

}  // namespace

void addHistoryCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<HistoryOptions>();
  auto* cmd = app.add_subcommand("history", "List the senders' attempts (command line and service), oldest first");
  auto* company = cmd->add_option("--company", o->company, "Only this company's attempts");
  cmd->add_option("--numreg", o->numreg, "Only this document's attempts (needs --company)")->needs(company);
  cmd->add_option("--since", o->since, "Only attempts started at or after this time (UTC)")
      ->type_name("YYYY-MM-DD[THH:MM:SS]");
  cmd->add_flag("--json", o->json,
                "Print a JSON array of objects: id, startedAt, durationMs, company, numreg, pickingOrder, sender, "
                "instance, user, action, outcome, wmsStep, wmsError, reasonCode, reason");
  auto* prune = cmd->add_flag("--prune", o->prune, "Delete the attempts older than --retention-days");
  cmd->add_option("--retention-days", o->retentionDays, "With --prune: how many days to keep (default 90)")
      ->check(CLI::Range(1, 36500))
      ->needs(prune);
  cmd->footer(
      "Each row: when the attempt started and how long it took, the document, the picking order it wrote, who "
      "made it (command line with the user, or a service instance), what it was (send, resend, settle, void), "
      "its outcome (sent, failed with the WMS step and error code, skipped with a reason code, settled, voided) "
      "and the reason, secrets masked.");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return runHistory(globals, *o); }; });
}

}  // namespace kora::cli
