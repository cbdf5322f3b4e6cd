// `demo`: the product's main job from end to end on a fresh demo database
// and an in-process reference WMS.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "gateway/batch_sender.h"
#include "command.h"
#include "store/company_settings.h"
#include "dal/picking_order_state.h"
#include "database/erp_database.h"
#include "gateway/demo_wms.h"
#include "store/documents.h"
#include "store/picking_orders.h"
#include "qrvcrypt/xor_cipher.h"
#include "gateway/send_many.h"
#include "gateway/session.h"
#include "console/table.h"
#include "gateway/void_document.h"

namespace kora::cli {

namespace {

namespace fs = std::filesystem;
using automation::Variant;

constexpr int32_t kCompany = 1;

struct DemoOptions {
  std::string dir;
  bool force = false;
};

// The demo documents of company 1, one of each kind the plug-in tells apart.
struct DemoDocument {
  int64_t numreg;
  const char* kind;
};
constexpr DemoDocument kEachKind[] = {
    {1000001, "generic delivery note (lots, serial numbers, project)"},
    {1000003, "internal transfer"},
    {1000004, "goods to a subcontractor"},
    {1000005, "goods back from a subcontractor (phases)"},
};
// On demand, with a row in warehouse 90, which the WMS does not run.
constexpr int64_t kNotSendable = 1000002;

// A folder of the operator's may hold a working database: it is replaced
// only when asked to, as init-db does.
void refuseToReplace(const fs::path& folder, bool force) {
  if (force) return;
  for (const char* suffix : {"", "-wal", "-journal"}) {
    const fs::path file = folder / (std::string("erp.sqlite") + suffix);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec)))
      throw failure("'" + folder.string() + "' already holds a database (" + file.filename().string() +
                    "): pass --force to replace it with the demo's, or give another --dir");
  }
}

fs::path demoFolder(const std::string& dir, bool force) {
  if (!dir.empty()) {
    refuseToReplace(dir, force);
    fs::create_directories(dir);
    return dir;
  }
  std::string pattern = (fs::temp_directory_path() / "kora-demo-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw failure("cannot create a temporary folder for the demo: pass --dir DIR");
  return pattern;
}

void heading(const std::string& text) { std::cout << "\n== " << text << "\n"; }

class Expectations {
 public:
  void check(bool ok, const std::string& what) {
    if (!ok && first_.empty()) first_ = what;
  }
  const std::string& firstMiss() const { return first_; }

 private:
  std::string first_;
};

DocumentRef demoDocument(ComponentSession& session, int64_t numreg) {
  auto doc = findDocument(*session.reader, kCompany, numreg);
  if (!doc) throw failure("the demo database lacks document " + std::to_string(numreg));
  return *doc;
}

OrderFilter companyOrders() {
  OrderFilter f;
  f.company = kCompany;
  return f;
}

void printOrders(ado::Connection& reader) {
  Table table({"ID", "NUMREG", "SEND", "MASTER KEY", "PROCESS", "STATE"});
  for (const auto& o : listOrders(reader, companyOrders()))
    table.add({std::to_string(o.id), o.numreg, std::to_string(o.sendNumber), o.masterKey, o.process,
               std::to_string(o.state) + " " + std::string(stateName(o.state))});
  table.print(std::cout);
}

size_t rowsOf(const nlohmann::json& bodyCalls) {
  size_t rows = 0;
  for (const auto& call : bodyCalls) {
    if (call.is_array()) rows += call.size();
    else if (call.is_object() && call.contains("Rows")) rows += call["Rows"].size();
    else ++rows;
  }
  return rows;
}

void printReceived(const nlohmann::json& state) {
  Table table({"PROCESS", "MASTER KEY", "WMS PROCESS", "ROWS", "STATE"});
  for (const auto& p : state.value("Processes", nlohmann::json::array())) {
    const auto header = p.value("Header", nlohmann::json::object());
    table.add({p.value("ProcessId", ""), p.value("MasterKey", ""), header.value("ProcessCode", ""),
               std::to_string(rowsOf(p.value("BodyCalls", nlohmann::json::array()))), p.value("State", "")});
  }
  table.print(std::cout);
  std::cout << "Serial numbers registered: " << state.value("SerialNumbers", nlohmann::json::array()).size() << "\n";
}

ExitCode runDemo(const GlobalOptions& globals, const DemoOptions& o) {
  const fs::path folder = demoFolder(o.dir, o.force);
  const fs::path db = folder / "erp.sqlite";
  database::createDatabase(db, {.demo = true, .overwrite = true});
  std::cout << "Demo database: " << db.string() << "\n";

  // Nothing secret is built in: the WMS password and the key that enciphers
  // it in WM00_CONFIG are made for this run, and the key lives only in this
  // process's environment, where the decryption component reads it.
  const std::string key = randomHex(32);
  ::setenv("KORA_QRVCRYPT_KEY", key.c_str(), 1);
  DemoWms wms;
  std::cout << "Reference WMS: " << wms.baseUrl() << " (account " << wms.user()
            << ", password and cipher key made at random for this run)\n";

  GlobalOptions options = globals;
  options.db = db.string();
  ComponentSession session(options);
  SettingsChange pointAtDemoWms;
  pointAtDemoWms.baseUrl = wms.baseUrl();
  pointAtDemoWms.storedPassword = qrvcrypt::encrypt(wms.password(), key);
  for (int32_t company : {1, 2}) writeCompanySettings(*session.erp, company, pointAtDemoWms);

  Expectations expect;
  BatchSender sender(session.runtime, session.erp, *session.reader, kCompany);
  expect.check(sender.wmsEnabled(), "the WMS integration is active for company 1");

  heading("Sending a document of each kind through the batch class");
  for (const auto& d : kEachKind) {
    const auto doc = demoDocument(session, d.numreg);
    const auto outcome = sender.send(doc);
    std::cout << documentLabel(doc) << ", " << d.kind << ": "
              << (outcome.order ? orderText(*outcome.order) : outcome.reason) << "\n";
    expect.check(outcome.kind == SendOutcome::Kind::Sent, "document " + std::to_string(d.numreg) + " is sent");
  }

  heading("A document the plug-in does not send");
  {
    const auto doc = demoDocument(session, kNotSendable);
    const auto outcome = sender.send(doc);
    std::cout << documentLabel(doc) << " not sent: " << outcome.reason << "\n";
    expect.check(outcome.kind == SendOutcome::Kind::Skipped, "document 1000002 is not sent");
  }

  heading("Voiding 1000001 through the document form's void command (answered Yes)");
  {
    const auto result = voidDocument(session, kCompany, 1000001, true);
    std::cout << result.text << "\n";
    expect.check(result.code == ExitCode::Ok, "document 1000001 is voided");
  }

  heading("Sending 1000001 again while the WMS fails to confirm it (injected fault)");
  {
    wms.injectFault("InsertProcessConfirm", "http500", 1);
    const auto doc = demoDocument(session, 1000001);
    const auto outcome = sender.send(doc);
    std::cout << documentLabel(doc) << " failed: " << outcome.reason << "\n";
    if (outcome.order) std::cout << "  " << orderText(*outcome.order) << "\n";
    expect.check(outcome.order && dal::is(outcome.order->state, dal::PickingOrderState::Failed), "the failed send leaves its picking order in state 99");
  }

  heading("Picking orders (WM10_ORDPREL)");
  printOrders(*session.reader);

  heading("What the WMS received");
  printReceived(wms.state());

  std::cout << "\nThe database stays in " << folder.string() << ": try 'kora-wms --db " << db.string()
            << " orders'.\n";
  if (!expect.firstMiss().empty())
    throw failure("the demo did not go as expected: " + expect.firstMiss() + " did not hold");
  return ExitCode::Ok;
}

}  // namespace

void addDemoCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<DemoOptions>();
  auto* cmd = app.add_subcommand(
      "demo",
      "Run the product end to end: a fresh demo database, the reference WMS in this process, a send of each "
      "document kind, a void, a failed send, the picking orders and what the WMS received");
  cmd->add_option("--dir", o->dir,
                  "Folder for the demo database (erp.sqlite); default: a new temporary folder");
  cmd->add_flag("--force", o->force, "Replace the erp.sqlite that --dir already holds (refused otherwise)");
  cmd->footer(
      "The WMS runs on a free loopback port with a password and cipher key made at random for the run, and stops "
      "before the command ends. --db is not used; --log and --trace-sql are.\n"
      "Exit codes: 0 the demo went as expected; 2 it did not, it could not start, or --dir holds a database and "
      "--force was not given; 64 bad usage.\n"
      "Examples:\n  kora-wms demo\n  kora-wms demo --dir ./demo --force");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return runDemo(globals, *o); }; });
}

}  // namespace kora::cli
