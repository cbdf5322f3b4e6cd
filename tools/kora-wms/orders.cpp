// `orders`: the picking orders of WM10_ORDPREL, as a table or as JSON.
#include <iostream>

#include <nlohmann/json.hpp>

#include "command.h"
#include "dal/picking_order_state.h"
#include "schema_check.h"
#include "database.h"
#include "outcome_json.h"
#include "picking_orders.h"
#include "registration_number.h"
#include "table.h"

namespace kora::cli {

namespace {

struct OrdersOptions {
  std::optional<int32_t> company;
  std::string numreg;
  std::optional<int32_t> state;
  bool json = false;
};

void printJson(const std::vector<PickingOrder>& orders) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& o : orders) list.push_back(orderJson(o));
  std::cout << list.dump(2) << "\n";
}

void printTable(const std::vector<PickingOrder>& orders) {
  if (orders.empty()) {
    std::cout << "No picking orders.\n";
    return;
  }
  Table table({"ID", "COMPANY", "NUMREG", "SEND", "MASTER KEY", "PROCESS", "STATE"});
  for (const auto& o : orders) {
    table.add({std::to_string(o.id), std::to_string(o.company), o.numreg, std::to_string(o.sendNumber), o.masterKey,
               o.process, std::to_string(o.state) + " " + std::string(stateName(o.state))});
  }
  table.print(std::cout);
}

ExitCode listPickingOrders(const GlobalOptions& globals, const OrdersOptions& o) {
  OrderFilter filter;
  filter.company = o.company;
  filter.state = o.state;
  if (!o.numreg.empty()) filter.numreg = parseRegistrationNumber(o.numreg);
  const DatabaseTarget target = resolveDatabase(globals);
  auto connection = openDatabase(target, Access::ReadOnly);
  checkSchema(*connection, target, SchemaUse::OlderNoted);
  const auto orders = listOrders(*connection, filter);
  if (o.json) {
    printJson(orders);
  } else {
    printTable(orders);
  }
  return ExitCode::Ok;
}

}  // namespace

void addOrdersCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<OrdersOptions>();
  auto* cmd = app.add_subcommand("orders", "List the picking orders (WM10_ORDPREL), oldest first");
  cmd->add_option("--company", o->company, "Only this company");
  cmd->add_option("--numreg", o->numreg, "Only this document's registration number");
  cmd->add_option("--state", o->state,
                  "Only orders in this state: 0 recorded, 1 under way, 2 transmitted, 5 transmitted (outside), "
                  "7 voided, 99 failed")
      ->check(CLI::IsMember(std::vector<int32_t>(std::begin(dal::kPickingOrderStates), std::end(dal::kPickingOrderStates))));
  cmd->add_flag("--json", o->json,
                "Print a JSON array for scripts: objects with id, company, numreg, sendNumber, masterKey, process, "
                "state, stateName");
  cmd->footer(
      "Exit codes: 0 listed (none found included); 2 the database cannot be used; 64 bad usage.\n"
      "Examples:\n  kora-wms orders --company 1 --state 99\n  kora-wms orders --numreg 1000001 --json");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return listPickingOrders(globals, *o); }; });
}

}  // namespace kora::cli
