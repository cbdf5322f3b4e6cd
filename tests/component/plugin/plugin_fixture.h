#pragma once

// The plug-in initialised as a host initialises it, on one document of the
// demo database; with a reference WMS on loopback for the tests that talk to
// the WMS.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/dispatcher.h"
#include "com/registry.h"
#include "document_host.h"
#include "external/srvlog.h"
#include "external/wms_client.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "support/fixed_decryption.h"
#include "support/picking_orders.h"
#include "support/recording_log.h"
#include "support/temp_database.h"
#include "wmssim/running_sim.h"
#include "wmsws/connection_pool.h"
#include "wmsws/factory.h"

namespace kora::test {

struct PickingOrderRow {
  std::string numreg, masterKey;
  int32_t state, sendNumber;
  friend bool operator==(const PickingOrderRow&, const PickingOrderRow&) = default;
};

/// Runs against each engine (INSTANTIATE_TEST_SUITE_P over allEngines()).
class PluginOnDocument : public EngineTest {
 protected:
  void prepare() override {
    db = std::make_unique<TempDatabase>(true, GetParam());
    connection = db->connect();
  }

  /// The RegDoc of a document of company 1 and a plug-in initialised on it.
  void open(const std::string& numreg) {
    regDoc = std::make_shared<LoadedRegDoc>(connection, 1, numreg);
    initialize();
  }

  /// A new plug-in initialised on `hostRegDoc`, the test's RegDoc when none is given.
  void initialize(com::ObjectPtr hostRegDoc = nullptr) {
    plugin = std::make_shared<plugin::CLSWM_PLUGINREGDOC>();
    com::ObjectPtr hostConnection = db->connect(), rd = hostRegDoc ? hostRegDoc : regDoc, active = com::makeBag({}),
                   company = com::makeBag({{"CompanyCode", Variant(int32_t{1})}});
    ASSERT_TRUE(
        plugin->ICLSMG_REGDOCVERT_Initialize(Variant(db->connectionString()), hostConnection, rd, active, company, 0));
    log->lines.clear();
  }

  int32_t insertPickingOrder(const std::string& numreg, const std::string& masterKey, int32_t state,
                             int32_t sendNumber = 1) {
    connection->execute(
        "INSERT INTO WM10_ORDPREL (WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_MASTERKEY, WM10_PROCESSOWMS, "
        "WM10_INDSTATO, WM10_PROGINVIO) VALUES (1, ?, ?, 'PICK_OUT', ?, ?)",
        {Variant(numreg), Variant(masterKey), Variant(state), Variant(sendNumber)}, 129);
    return automation::CLng(connection->execute("SELECT MAX(WM10_ID) FROM WM10_ORDPREL")->value(0));
  }

  std::vector<PickingOrderRow> pickingOrders() const {
    std::vector<PickingOrderRow> rows;
    for (const auto& o : readPickingOrders(*connection)) rows.push_back({o.numreg, o.masterKey, o.state, o.sendNumber});
    return rows;
  }

  std::unique_ptr<TempDatabase> db;
  ado::ConnectionPtr connection;
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  com::ScopedClass logClass{external::kSrvLogProgId, [this] { return log; }};
  FixedDecryption decryption{kora::test::kSimPassword};
  com::ScopedClass wmsClass{external::kWmsClientProgId, [] { return wmsws::createWmsClient(); }};
  std::shared_ptr<LoadedRegDoc> regDoc;
  std::shared_ptr<plugin::CLSWM_PLUGINREGDOC> plugin;
};

/// The same, with company 1's WMS settings pointing at a reference WMS.
class PluginWithWms : public PluginOnDocument {
 protected:
  void prepare() override {
    PluginOnDocument::prepare();
    if (HasFatalFailure()) return;
    connection->execute(
        "UPDATE WM00_CONFIG SET WM00_WABASEURL = ?, WM00_WAUTENTE = ?, WM00_WAPASSWORD = 'x' "
        "WHERE WM00_DITTA_CG18 = 1",
        {Variant(sim.baseUrl()), Variant(kora::test::kSimUser)}, 129);
  }
  void TearDown() override { wmsws::ConnectionPool::shared().clear(); }

  /// Opens and confirms a process in the WMS, as a transmission leaves it.
  void openWmsProcess(const std::string& masterKey) {
    auto client = com::query<external::WmsClient>(wmsws::createWmsClient(), "WmsClient");
    int32_t company = 1;
    std::string environment = "PROD", url = sim.baseUrl(), user = kora::test::kSimUser,
                password = kora::test::kSimPassword;
    client->Initialize(company, environment, url, user, password);
    auto header = std::make_shared<external::ProcessHeader>();
    header->CompanyCode = 1;
    header->MasterKey = masterKey;
    header->ProcessCode = "PICK_OUT";
    client->InsertProcessIni(*header);
    client->InsertProcessConfirm(*header);
    ASSERT_EQ(client->ErrorCode(), 0) << client->ErrorDescription();
  }

  /// The WMS state of the latest process with a master key ("" when none).
  std::string wmsState(const std::string& masterKey) const {
    std::string state;
    const auto wms = sim.adminGet("/admin/state");
    for (const auto& process : wms["Processes"]) {
      if (process.value("MasterKey", "") == masterKey) state = process.value("State", "");
    }
    return state;
  }

  /// An operator picked the goods of the latest process with a master key.
  void pick(const std::string& masterKey) {
    std::string id;
    const auto wms = sim.adminGet("/admin/state");
    for (const auto& process : wms["Processes"]) {
      if (process.value("MasterKey", "") == masterKey) id = process.value("ProcessId", "");
    }
    ASSERT_EQ(sim.adminSend("POST", "/admin/processes/" + id + "/picked"), 200);
  }

  /// Requests the WMS received, all operations together.
  int64_t wmsRequests() const {
    int64_t total = 0;
    const auto wms = sim.adminGet("/admin/state");
    for (const auto& [operation, count] : wms["Requests"].items()) total += count.get<int64_t>();
    return total;
  }

  kora::test::RunningSim sim;
};

}  // namespace kora::test
