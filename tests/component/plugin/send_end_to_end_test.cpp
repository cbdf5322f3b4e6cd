// The send end to end: demo documents loaded by the reference host, the real
// WMS client, and the reference WMS on loopback. Every test runs with body
// rows sent one request per call (batch size 1) and with the default
// batching. What differs between the two, and from a client without shared
// sessions, is written where it shows:
// - at the default size a refused last batch goes just before the confirm,
//   so it fails the confirm's "Error" line, whose description names the
//   body call;
// - a refused login is injected for two calls, as the first 401 on a shared
//   session makes the client open a new one and repeat the call.

#include <gtest/gtest.h>

#include <cstdlib>

#include "com/dispatcher.h"
#include "host/active_interface.h"
#include "host/reg_doc.h"
#include "plugin/send_fixture.h"
#include "wmssim/running_sim.h"
#include "wmsws/connection_pool.h"
#include "wmsws/factory.h"
#include "wmsws/session_cache.h"

namespace kora::test {
namespace {

using nlohmann::json;
using kora::test::kSimPassword;
using kora::test::kSimUser;

/// The database engine, and the body batch size the clients are created
/// with (nullptr = the default).
class SendEndToEnd : public ::testing::TestWithParam<std::tuple<Engine, const char*>> {
 protected:
  void SetUp() override {
    KORA_SKIP_UNLESS_AVAILABLE(engine());
    db = std::make_unique<TempDatabase>(true, engine());
    conn = db->connect();
    // Each injected delay ends its call within a few seconds.
    ::setenv("KORA_WMSWS_READ_TIMEOUT_MS", "1000", 1);
    if (batchRows()) ::setenv("KORA_WMSWS_BODY_BATCH_ROWS", batchRows(), 1);
    wmsws::SessionCache::shared().clear();
    sql("UPDATE WM00_CONFIG SET WM00_WABASEURL = '" + sim.baseUrl() + "', WM00_WAUTENTE = '" + kSimUser +
        "', WM00_WAPASSWORD = 'CIPHERED' WHERE WM00_DITTA_CG18 = 1");
  }
  void TearDown() override {
    ::unsetenv("KORA_WMSWS_READ_TIMEOUT_MS");
    ::unsetenv("KORA_WMSWS_BODY_BATCH_ROWS");
    wmsws::SessionCache::shared().clear();
    wmsws::ConnectionPool::shared().clear();
  }

  Engine engine() const { return std::get<0>(GetParam()); }
  const char* batchRows() const { return std::get<1>(GetParam()); }
  bool batched() const { return batchRows() == nullptr; }

  void sql(const std::string& text) { conn->execute(text, ado::adCmdText | ado::adExecuteNoRecords); }

  /// A plug-in initialised by the host for `numreg` of company 1.
  std::unique_ptr<plugin::CLSWM_PLUGINREGDOC> pluginFor(const std::string& numreg) {
    regDoc = std::make_shared<host::RegDoc>();
    regDoc->settings()->Connection(conn);
    regDoc->settings()->Company(1);
    regDoc->settings()->LotsAndSerials(true);
    regDoc->LoadDocument("DO11_NUMREG_CO99 = " + numreg);
    EXPECT_FALSE(regDoc->HasError()) << regDoc->ErrorText();
    auto active = std::make_shared<host::ActiveInterface>();
    active->setCompanyCode(1);
    auto p = std::make_unique<plugin::CLSWM_PLUGINREGDOC>();
    com::ObjectPtr c = conn, rd = regDoc, ai = active, company = external::currentCompanyOf(active);
    EXPECT_TRUE(p->ICLSMG_REGDOCVERT_Initialize(Variant(db->connectionString()), c, rd, ai, company, 0));
    return p;
  }

  std::vector<PickingOrder> orders(const std::string& numreg) { return pickingOrders(*conn, numreg); }

  /// The latest process the WMS holds for a master key.
  json process(const std::string& masterKey) {
    json found;
    const json state = sim.adminGet("/admin/state");
    for (const auto& p : state["Processes"])
      if (p["MasterKey"] == masterKey) found = p;
    return found;
  }

  /// The rows a process received, in order, whatever their grouping into calls.
  static std::vector<std::string> rowsOf(const json& process) {
    std::vector<std::string> out;
    for (const auto& call : process["BodyCalls"])
      for (const auto& r : call.is_array() ? call : call["Rows"])
        out.push_back(std::to_string(r.value("RowNumber", 0)) + "/" + std::to_string(r.value("LotProgressive", 0)) +
                      " " + r.value("ItemCode", "") + " " + r.value("SerialNumber", "") + " " +
                      json(r.value("Quantity1", 0.0)).dump());
    return out;
  }

  std::vector<std::string> errorLines() const {
    std::vector<std::string> out;
    for (const auto& l : log->lines)
      if (l.level == "Error") out.push_back(l.message);
    return out;
  }

  kora::test::RunningSim sim;
  std::unique_ptr<TempDatabase> db;
  ado::ConnectionPtr conn;
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  com::ScopedClass logClass{external::kSrvLogProgId, [this] { return log; }};
  com::ScopedClass wmsClass{external::kWmsClientProgId, [] { return wmsws::createWmsClient(); }};
  FixedDecryption decryption{kSimPassword};
  std::shared_ptr<host::RegDoc> regDoc;
};

TEST_P(SendEndToEnd, EachKindOfDocumentReachesTheWms) {
  struct Case {
    const char* numreg;
    const char* process;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"1000001", "PICK_OUT",
       {"4/1 ART-300 SN-0001 1.0", "4/2 ART-300 SN-0002 1.0", "1/1 ART-100  3.0", "1/2 ART-100  4.0",
        "1/3 ART-100  3.0", "2/0 ART-200  4.0"}},
      {"1000003", "TRANSFER", {"1/0 ART-100  5.0", "2/0 ART-200  1.0"}},
      {"1000004", "SUBCONTRACT_OUT", {"1/0 SEMI-10  20.0"}},
      {"1000005", "SUBCONTRACT_IN", {"1/0 SEMI-10  20.0", "2/0 SEMI-20  8.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numreg);
    auto plugin = pluginFor(c.numreg);
    plugin->ICLSMG_REGDOCVERT_EndUpdateDocTestata();
    const std::string key = std::string(c.numreg) + "|1|1";
    EXPECT_EQ(orders(c.numreg), (std::vector<PickingOrder>{{2, 1, key, c.process}}));
    const json p = process(key);
    EXPECT_EQ(p["State"], "confirmed");
    EXPECT_EQ(p["Header"]["ProcessCode"], c.process);
    EXPECT_EQ(rowsOf(p), c.rows);
    EXPECT_TRUE(regDoc->WmsSent());
  }
  EXPECT_EQ(errorLines(), std::vector<std::string>{});
  const json serials = sim.adminGet("/admin/state")["SerialNumbers"];
  EXPECT_EQ(serials.size(), 2u);
  const json phased = process("1000005|1|1")["BodyCalls"];
  EXPECT_EQ(phased.dump().find("\"PhaseCode\":530") != std::string::npos, true) << phased.dump();
  const json linked = process("1000003|1|1")["BodyCalls"];
  EXPECT_NE(linked.dump().find("A-01-03"), std::string::npos) << linked.dump();
}

TEST_P(SendEndToEnd, SecondSendIsNumberedTwoAndAZeroPaddedNumberIsTheSameDocument) {
  auto plugin = pluginFor("1000004");
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  auto again = pluginFor("0001000004");
  ASSERT_TRUE(again->SendDocumentToWMS());
  EXPECT_EQ(orders("1000004"), (std::vector<PickingOrder>{{2, 1, "1000004|1|1", "SUBCONTRACT_OUT"},
                                                           {2, 2, "1000004|1|2", "SUBCONTRACT_OUT"}}));
  EXPECT_EQ(process("1000004|1|2")["State"], "confirmed");
}

TEST_P(SendEndToEnd, InjectedFaultsFailTheirStepWithOneErrorLine) {
  struct Step {
    const char* operation;
    const char* prefix;
  };
  const Step steps[] = {
      {"Initialize", "KORA_WMSWS initialization failed ("},
      {"Synchronize", "Syhchronization failed ("},
      {"InsertProcessIni", "KORA_WMSWS InsertProcessIni failed ("},
      {"InsertProcessBody", "KORA_WMSWS InsertProcessBody failed ("},
      {"InsertProcessConfirm", "KORA_WMSWS InsertProcessConfirm failed ("},
  };
  const char* kinds[] = {"refuse-auth", "http500", "drop", "delay", "malformed"};
  int sends = 0;
  for (const auto& step : steps) {
    for (const char* kind : kinds) {
      SCOPED_TRACE(std::string(step.operation) + " " + kind);
      sim.adminSend("DELETE", "/admin/faults");
      // Refused twice: once for the shared session, once for the new one.
      const bool refusedLogin = std::string(kind) == "refuse-auth";
      sim.fault(step.operation, kind, std::string(kind) == "delay" ? 2500 : 0, refusedLogin ? 2 : 1);
      auto plugin = pluginFor("1000004");
      log->lines.clear();
      EXPECT_FALSE(plugin->SendDocumentToWMS());
      ++sends;
      const auto order = orders("1000004").back();
      EXPECT_EQ(order.state, 99);
      EXPECT_EQ(order.progSend, sends);
      const auto errors = errorLines();
      ASSERT_EQ(errors.size(), 1u);
      // The batch of the last rows goes with the confirm, and fails its line.
      const bool lastBatch = batched() && std::string(step.operation) == "InsertProcessBody";
      EXPECT_EQ(errors[0].rfind(lastBatch ? "KORA_WMSWS InsertProcessConfirm failed (" : step.prefix, 0), 0u) << errors[0];
      if (lastBatch) {
        EXPECT_NE(errors[0].find("(InsertProcessBody: "), std::string::npos) << errors[0];
      }
      // Short of the confirm itself (which a drop leaves done), nothing is confirmed.
      if (std::string(step.operation) != "InsertProcessConfirm") {
        EXPECT_NE(process("1000004|1|" + std::to_string(sends))["State"], "confirmed");
      }
      for (const auto& l : log->lines) EXPECT_EQ(l.message.find(kSimPassword), std::string::npos) << l.message;
      wmsws::ConnectionPool::shared().clear();
    }
  }
}

TEST_P(SendEndToEnd, FaultsAfterTheConfirmLeaveTheDocumentSent) {
  for (const char* operation : {"RegisterSerialNumber", "CloseSession"}) {
    SCOPED_TRACE(operation);
    sim.adminSend("DELETE", "/admin/faults");
    sim.fault(operation, "http500", 0, 100);
    auto plugin = pluginFor("1000001");
    EXPECT_TRUE(plugin->SendDocumentToWMS());
    EXPECT_EQ(orders("1000001").back().state, 2);
  }
}

TEST_P(SendEndToEnd, VoidOfAConfirmedProcessAndARefusedOne) {
  auto plugin = pluginFor("1000004");
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  plugin::PluginInspector in{*plugin};
  using V = plugin::CLSWM_PLUGINREGDOC::Voidability;
  EXPECT_EQ(in.checkVoidability("1000004|1|1"), V::Voidable);
  EXPECT_TRUE(in.annullamentoProcesso("1000004|1|1"));
  EXPECT_EQ(process("1000004|1|1")["State"], "voided");
  EXPECT_EQ(in.checkVoidability("1000004|1|1"), V::NotVoidable);
  EXPECT_FALSE(in.annullamentoProcesso("1000004|1|1")) << "a voided process cannot be voided again";
  EXPECT_EQ(in.checkVoidability("no-such-key"), V::NotVoidable);

  // Picked goods can no longer be voided.
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  const std::string id = process("1000004|1|2")["ProcessId"];
  ASSERT_EQ(sim.adminSend("POST", "/admin/processes/" + id + "/picked"), 200);
  EXPECT_EQ(in.checkVoidability("1000004|1|2"), V::NotVoidable);

  // A WMS that cannot be reached is not a "no".
  sim.stop();
  wmsws::ConnectionPool::shared().clear();
  EXPECT_EQ(in.checkVoidability("1000004|1|2"), V::CouldNotAsk);
}

TEST_P(SendEndToEnd, ABatchRefusedMidDocumentFailsTheSendAndNothingIsConfirmed) {
  ::setenv("KORA_WMSWS_BODY_BATCH_ROWS", "2", 1);  // the first row's two lots fill the first batch
  sim.fault("InsertProcessBody", "http500");
  auto plugin = pluginFor("1000001");
  EXPECT_FALSE(plugin->SendDocumentToWMS());
  EXPECT_EQ(orders("1000001").back().state, 99);
  const auto errors = errorLines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("KORA_WMSWS InsertProcessBody failed (InsertProcessBody: the WMS answered HTTP 500", 0), 0u)
      << errors[0];
  const json p = process("1000001|1|1");
  EXPECT_EQ(p["State"], "open");
  EXPECT_EQ(p["BodyCalls"].size(), 0u);
  EXPECT_EQ(sim.requests("InsertProcessBody"), 1) << "no rows sent after the refused batch";
  EXPECT_EQ(sim.requests("InsertProcessConfirm"), 0);
}

TEST_P(SendEndToEnd, SendsShareOneSessionAndSurviveItsExpiry) {
  for (const char* numreg : {"1000001", "1000003", "1000004"}) {
    auto plugin = pluginFor(numreg);
    ASSERT_TRUE(plugin->SendDocumentToWMS()) << numreg;
  }
  json counters = sim.adminGet("/admin/counters");
  // One session for the three transmissions and the two serial numbers,
  // synchronized once; left open for the next send.
  EXPECT_EQ(counters["SessionsOpened"], 1);
  EXPECT_EQ(counters["SessionsOpen"], 1);
  EXPECT_EQ(counters["Requests"].value("Synchronize", 0), 1);
  EXPECT_EQ(counters["Requests"].value("CloseSession", 0), 0);

  // The WMS forgets every session: the next send opens a new one and succeeds.
  ASSERT_EQ(sim.adminSend("DELETE", "/admin/sessions"), 200);
  auto plugin = pluginFor("1000005");
  EXPECT_TRUE(plugin->SendDocumentToWMS());
  EXPECT_EQ(orders("1000005").back().state, 2);
  EXPECT_EQ(process("1000005|1|1")["State"], "confirmed");
  EXPECT_EQ(sim.adminGet("/admin/counters")["SessionsOpened"], 2);
  EXPECT_EQ(errorLines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Engines, SendEndToEnd, ::testing::Combine(allEngines(), ::testing::Values("1", nullptr)),
                         [](const auto& info) {
                           const Engine engine = std::get<0>(info.param);
                           return std::string(engine == Engine::Sqlite ? "SQLite" : "PostgreSQL") +
                                  (std::get<1>(info.param) ? "_BatchOfOne" : "_DefaultBatch");
                         });

}  // namespace
}  // namespace kora::test
