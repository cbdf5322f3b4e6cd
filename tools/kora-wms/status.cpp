// `status --company N --numreg R`: one document's state, its picking orders
// and its latest attempts with their reasons.
#include <iostream>

#include "command.h"
#include "dal/picking_order_state.h"
#include "documents.h"
#include "history_view.h"
#include "picking_orders.h"
#include "registration_number.h"
#include "send_many.h"
#include "session.h"
#include "table.h"

namespace kora::cli {

namespace {

constexpr size_t kLatestAttempts = 5;

struct StatusOptions {
  std::optional<int32_t> company;
  std::string numreg;
  bool json = false;
};

// What the document is now, in a word the operator acts on.
std::string documentState(const std::vector<PickingOrder>& orders, const std::optional<Attempt>& latest) {
  if (orders.empty()) {
    if (latest && latest->outcome == AttemptOutcome::Skipped) return "not sent (" + latest->reasonCode + ")";
    return "new";
  }
  const PickingOrder& last = orders.back();
  for (const auto& o : orders)
    if (dal::isLive(o.state)) return "under way (picking order " + std::to_string(o.id) + " in state " +
                                      std::to_string(o.state) + ")";
  if (dal::countsAsSent(last.state)) return "sent";
  if (last.state == 7) return "voided";
  if (latest && latest->reasonCode == reason::kNeedsAttention) return "needs attention";
  return "failed";
}

ExitCode runStatus(const GlobalOptions& globals, const StatusOptions& o) {
  const int64_t numreg = parseRegistrationNumber(o.numreg);
  const auto target = resolveDatabase(globals);
  auto db = openDatabase(target, Access::ReadOnly);
  checkSchema(*db, target, SchemaUse::Current);
  auto found = findDocument(*db, *o.company, numreg);
  if (!found)
    throw failure("company " + std::to_string(*o.company) + " has no document with registration number " +
                  std::to_string(numreg) + ": check --company and --numreg");
  const auto orders = listOrders(*db, OrderFilter::document(*o.company, numreg));
  AttemptHistory history(*db);
  AttemptFilter filter;
  filter.company = *o.company;
  filter.numreg = numreg;
  filter.last = kLatestAttempts;
  const auto attempts = history.list(filter);
  const std::optional<Attempt> latest = attempts.empty() ? std::nullopt : std::optional(attempts.back());
  const int failures = history.failuresSinceLastSuccess(*o.company, numreg);
  const std::string state = documentState(orders, latest);
  if (o.json) {
    auto orderList = nlohmann::ordered_json::array();
    for (const auto& p : orders)
      orderList.push_back({{"id", p.id}, {"sendNumber", p.sendNumber}, {"masterKey", p.masterKey},
                           {"state", p.state}, {"stateName", stateName(p.state)}});
    auto attemptList = nlohmann::ordered_json::array();
    for (const auto& a : attempts) attemptList.push_back(attemptJson(a));
    nlohmann::ordered_json out{{"company", *o.company},           {"numreg", std::to_string(numreg)},
                               {"documentCode", found->documentCode}, {"state", state},
                               {"failuresSinceLastSent", failures}, {"orders", orderList},
                               {"latestAttempts", attemptList}};
    std::cout << out.dump(2) << "\n";
    return ExitCode::Ok;
  }
  std::cout << "Document " << documentLabel(*found) << " of company " << *o.company << ": " << state << "\n";
  if (failures) std::cout << "Failed attempts since it was last sent: " << failures << "\n";
  std::cout << "\nPicking orders:\n";
  if (orders.empty()) std::cout << "  (none)\n";
  for (const auto& p : orders) std::cout << "  " << orderText(p) << "\n";
  std::cout << "\nLatest attempts:\n";
  if (attempts.empty()) {
    std::cout << "  (none recorded)\n";
  } else {
    printAttempts(attempts, std::cout);
  }
  return ExitCode::Ok;
}

}  // namespace

void addStatusCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<StatusOptions>();
  auto* cmd = app.add_subcommand("status", "Show a document's state, its picking orders and its latest attempts");
  cmd->add_option("--company", o->company, "Company code")->required();
  cmd->add_option("--numreg", o->numreg, "Registration number of the document");
  cmd->add_flag("--json", o->json,
                "Print a JSON object: company, numreg, documentCode, state, failuresSinceLastSent, orders, "
                "latestAttempts");
  cmd->footer("States: new, not sent (with the reason code), under way, sent, failed, needs attention (the service "
              "stopped retrying it: send it again by hand), voided.");
  cmd->callback([&globals, &selected, o] {
    // The company-wide view comes separately; for now one document at a time.
    if (o->numreg.empty()) throw CLI::ValidationError("status: give --numreg R (one document's status)");
    selected = [&globals, o] { return runStatus(globals, *o); };
  });
}

}  // namespace kora::cli
