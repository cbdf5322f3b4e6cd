// `orders`: the picking orders of WM10_ORDPREL, as a table or as JSON.
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "store/attempt_history.h"
#include "command.h"
#include "store/history_view.h"
#include "dal/picking_order_state.h"
#include "store/schema_check.h"
#include "store/database.h"
#include "gateway/outcome_json.h"
#include "store/picking_orders.h"
#include "registration_number.h"
#include "console/table.h"

namespace kora::cli {

namespace {

// Filled by CLI11 while parsing. Optional fields stay empty when their flag is absent, which
// leaves that column unrestricted in the filter. numreg stays text until listPickingOrders parses
// it.
struct OrdersOptions {
  std::optional<int32_t> company;
  std::string numreg;
  std::optional<int32_t> state;
  bool json = false;
  bool latest = false;
};

// Why each failed order failed, from the attempt history (a database older
// than the history has none).
using Failures = std::map<int32_t, Attempt>;

// Keyed by order id and covering only orders in the failed state. A failed order with no recorded
// failure gets no entry, so a missed lookup means nothing was recorded. std::stoll throws on a
// numreg that is not a number or is out of range.
Failures failuresOf(ado::Connection& db, const std::vector<PickingOrder>& orders) {
  Failures out;
  AttemptHistory history(db);
  for (const auto& o : orders) {
    if (!dal::is(o.state, dal::PickingOrderState::Failed)) continue;
    if (auto found = history.latestFailure(o.company, std::stoll(o.numreg), o.id)) out.emplace(o.id, *found);
  }
  return out;
}

// Example shape: the UTC start time, then "CODE: " only when a reason code exists, then the reason
// text.
std::string whyText(const Attempt& a) {
  return utcText(a.startedMs) + " " + (a.reasonCode.empty() ? "" : a.reasonCode + ": ") + a.reason;
}

// failures is set only under --latest. In that case every object gets a "failure" key, which is
// null when nothing is recorded. Without --latest the key is absent rather than null.
void printJson(const std::vector<PickingOrder>& orders, const std::optional<Failures>& failures) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& o : orders) {
    auto item = orderJson(o);
    if (failures) {
      auto f = failures->find(o.id);
      item["failure"] = f == failures->end() ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json{{"at", utcText(f->second.startedMs)},
                                                                      {"reasonCode", f->second.reasonCode},
                                                                      {"reason", f->second.reason}};
    }
    list.push_back(std::move(item));
  }
  std::cout << list.dump(2) << "\n";
}

// An empty list prints a sentence instead of a table with headings only. The failure column is
// added only under --latest, and its cell is empty for orders with no recorded failure.
void printTable(const std::vector<PickingOrder>& orders, const std::optional<Failures>& failures) {
  if (orders.empty()) {
    std::cout << "No picking orders.\n";
    return;
  }
  std::vector<std::string> headings{"ID", "COMPANY", "NUMREG", "SEND", "MASTER KEY", "PROCESS", "STATE"};
  if (failures) headings.push_back("FAILED (UTC), WHY");
  Table table(headings);
  for (const auto& o : orders) {
    std::vector<std::string> row{std::to_string(o.id), std::to_string(o.company), o.numreg, std::to_string(o.sendNumber),
                                 o.masterKey, o.process, std::to_string(o.state) + " " + std::string(stateName(o.state))};
    if (failures) {
      auto f = failures->find(o.id);
      row.push_back(f == failures->end() ? "" : whyText(f->second));
    }
    table.add(row);
  }
  table.print(std::cout);
}

ExitCode listPickingOrders(const GlobalOptions& globals, const OrdersOptions& o) {
  OrderFilter filter;
  filter.company = o.company;
  filter.state = o.state;
  filter.latestOnly = o.latest;
  // Parsed only when --numreg was given; otherwise numreg stays unset in the filter.
  if (!o.numreg.empty()) filter.numreg = parseRegistrationNumber(o.numreg);
  const DatabaseTarget target = resolveDatabase(globals);
  auto connection = openDatabase(target, Access::ReadOnly);
  // The returned schema version decides below whether the attempt history can be read.
  const int schema = checkSchema(*connection, target, SchemaUse::OlderNoted);
  const auto orders = listOrders(*connection, filter);
  std::optional<Failures> failures;
  // The attempt history needs schema 3. On an older database an empty map is still supplied, so
  // the failure column or key appears with every entry empty or null.
  if (o.latest) failures = schema >= 3 ? failuresOf(*connection, orders) : Failures{};
  if (o.json) {
    printJson(orders, failures);
  } else {
    printTable(orders, failures);
  }
  return ExitCode::Ok;
}

}  // namespace

// The shared_ptr keeps the options alive in both lambdas after this function returns. The callback
// runs at parse time and only stores the work in selected, and main runs that work after parsing.
// globals is captured by reference and lives in main.
void addOrdersCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<OrdersOptions>();
  auto* cmd = app.add_subcommand("orders", "List the picking orders (WM10_ORDPREL), oldest first");
  cmd->add_option("--company", o->company, "Only this company");
  cmd->add_option("--numreg", o->numreg, "Only this document's registration number");
  // Values outside dal::kPickingOrderStates are rejected by CLI11 as bad usage.
  cmd->add_option("--state", o->state,
                  "Only orders in this state: 0 recorded, 1 under way, 2 transmitted, 5 transmitted (outside), "
                  "7 voided, 99 failed")
      ->check(CLI::IsMember(std::vector<int32_t>(std::begin(dal::kPickingOrderStates), std::end(dal::kPickingOrderStates))));
  cmd->add_flag("--latest", o->latest,
                "One row per document: its latest picking order (with --state, the documents whose latest order is "
                "in that state), and for a failed one when and why it failed, from the attempt history");
  cmd->add_flag("--json", o->json,
                "Print a JSON array for scripts: objects with id, company, numreg, sendNumber, masterKey, process, "
                "state, stateName; with --latest also failure (at, reasonCode, reason; null when none is recorded)");
  cmd->footer(
      "Exit codes: 0 listed (none found included); 2 the database cannot be used; 64 bad usage.\n"
      "Examples:\n  kora-wms orders --company 1 --latest --state 99   (the documents still failing, and why)\n"
      "  kora-wms orders --numreg 1000001 --json");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return listPickingOrders(globals, *o); }; });
}

}  // namespace kora::cli
