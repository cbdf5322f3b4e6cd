#pragma once

// A plug-in initialised for company 1 of the demo database, with a RegDoc
// whose recordsets are read from the ERP tables, a recording log and (in the
// recording tests) a recording WMS client.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ado/connection.h"
#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "com/dispatcher.h"
#include "com/registry.h"
#include "external/host.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "plugin/plugin_inspector.h"
#include "support/fixed_decryption.h"
#include "support/picking_orders.h"
#include "support/recording_log.h"
#include "support/temp_database.h"

namespace kora::test {

using automation::Variant;

class DocumentSettings : public external::RegDocSettings {
 public:
  bool lotsAndSerials = true;
  bool projectData = true;
  bool ProjectData() override { return projectData; }
  bool LotsAndSerials() override { return lotsAndSerials; }
  void LotsAndSerials(bool value) override { lotsAndSerials = value; }
};

/// A RegDoc holding one document as the host would load it.
class DocumentRegDoc : public external::RegDoc {
 public:
  ado::RecordsetPtr header, delivery, body, projects, details, lots;
  std::shared_ptr<DocumentSettings> settings = std::make_shared<DocumentSettings>();
  bool sent = false;
  int32_t sendMode = 0;
  int16_t blockResend = 0;

  Variant get(std::string_view member) override {
    if (com::sameName(member, "RegDocIn")) return Variant(com::makeBag({{"GestWMSImport", false}}));
    return external::RegDoc::get(member);
  }
  external::RegDocSettingsPtr Settings() override { return settings; }
  ado::RecordsetPtr Header() override { return header; }
  ado::RecordsetPtr DeliveryData() override { return delivery; }
  ado::RecordsetPtr Body() override { return body; }
  ado::RecordsetPtr RowProjects() override { return projects; }
  ado::RecordsetPtr RowDetails() override { return details; }
  ado::RecordsetPtr RowLotsSerials() override { return lots; }
  bool WmsSent() override { return sent; }
  int32_t WmsSendMode() override { return sendMode; }
  int16_t BlockResend() override { return blockResend; }

  /// Reads a document of the database as the host presents it.
  void load(ado::Connection& conn, int32_t company, const std::string& numreg) {
    auto select = [&](const std::string& table, const std::string& prefix, const std::string& order) {
      auto rs = conn.execute("SELECT * FROM " + table + " WHERE " + prefix + "_DITTA_CG18 = " +
                                 std::to_string(company) + " AND " + prefix + "_NUMREG_CO99 = " + numreg + order,
                             ado::adCmdText);
      if (!rs->bof()) rs->moveFirst();
      return rs;
    };
    header = select("DO11_DOCTESTATA", "DO11", "");
    delivery = select("DO18_DATICONSEGNA", "DO18", "");
    body = select("DO30_DOCCORPO", "DO30", " ORDER BY DO30_PROGRIGA");
    projects = select("DO41_PROGETTIRIGA", "DO41", " ORDER BY DO41_PROGRIGA");
    details = select("DO46_FASIRIGA", "DO46", " ORDER BY DO46_PROGRIGA, DO46_CODSEQFASE");
    lots = select("DO52_LOTTIMATRICOLE", "DO52", " ORDER BY DO52_PROGRIGA, DO52_PROG");
  }
};

struct PickingOrder {
  int32_t state;
  int32_t progSend;
  std::string masterKey;
  std::string process;
  friend bool operator==(const PickingOrder&, const PickingOrder&) = default;
};

inline void PrintTo(const PickingOrder& o, std::ostream* os) {
  *os << "{state " << o.state << ", send " << o.progSend << ", " << o.masterKey << ", " << o.process << "}";
}

/// A document's picking orders, oldest first.
inline std::vector<PickingOrder> pickingOrders(ado::Connection& conn, const std::string& numreg) {
  std::vector<PickingOrder> out;
  for (const auto& o : readPickingOrders(conn, numreg)) out.push_back({o.state, o.sendNumber, o.masterKey, o.process});
  return out;
}

/// What the companies' stored WMS password deciphers to.
inline constexpr const char* kWmsPassword = "password";

/// Gives every company a stored WMS password: the demo data has none, and a
/// send without one writes nothing.
inline void storeWmsPassword(ado::Connection& conn) {
  conn.execute("UPDATE WM00_CONFIG SET WM00_WAPASSWORD = 'enciphered'", ado::adCmdText | ado::adExecuteNoRecords);
}

/// The demo database on the engine the test runs against.
class SendFixture : public ::testing::Test {
 protected:
  static constexpr const char* kPluginClass = "WMS_KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOC";

  virtual Engine engine() const = 0;
  void SetUp() override {
    KORA_SKIP_UNLESS_AVAILABLE(engine());
    db = std::make_unique<TempDatabase>(true, engine());
    conn = db->connect();
    storeWmsPassword(*conn);
  }

  /// Loads a document of company 1 and initialises a new plug-in on it.
  void open(const std::string& numreg) {
    regDoc->load(*conn, 1, numreg);
    initialize();
  }
  void initialize() {
    plugin = std::make_unique<plugin::CLSWM_PLUGINREGDOC>();
    com::ObjectPtr connection = conn, rd = regDoc, active = com::makeBag({});
    com::ObjectPtr company = com::makeBag({{"CompanyCode", Variant(int32_t{1})}});
    ASSERT_TRUE(plugin->ICLSMG_REGDOCVERT_Initialize(Variant(db->connectionString()), connection, rd, active, company, 0));
    log->lines.clear();
  }
  plugin::PluginInspector inspect() { return plugin::PluginInspector{*plugin}; }

  void sql(const std::string& text) { conn->execute(text, ado::adCmdText | ado::adExecuteNoRecords); }

  /// Lets `column` of `table` hold any text, as a SQLite column does; on a
  /// server with typed columns it becomes VARCHAR.
  void allowAnyText(const std::string& table, const std::string& column) {
    if (engine() != Engine::Postgres) return;
    // The view over the headers holds the column's type: it is made again.
    sql("DROP VIEW VDO11_VERSCONTOLAV");
    sql("ALTER TABLE " + table + " ALTER COLUMN " + column + " TYPE VARCHAR USING CAST(" + column + " AS VARCHAR)");
    sql("CREATE VIEW VDO11_VERSCONTOLAV AS SELECT DO11_DITTA_CG18, DO11_NUMREG_CO99, DO11_TIPODOC, DO11_STIPODOC, "
        "DO47_PROGRIGA AS DO30_PROGRIGA, DO47_MAXSEQFASEODL AS MAXSEQFASEODL FROM DO47_VERSCONTOLAV INNER JOIN "
        "DO11_DOCTESTATA ON DO11_DITTA_CG18 = DO47_DITTA_CG18 AND DO11_NUMREG_CO99 = DO47_NUMREG_CO99");
  }

  std::vector<PickingOrder> orders(const std::string& numreg) { return pickingOrders(*conn, numreg); }

  /// The lines of one level, as "procedure: message".
  std::vector<std::string> linesAt(const std::string& level) const {
    std::vector<std::string> out;
    for (const auto& l : log->lines)
      if (l.level == level) out.push_back(l.procedure + ": " + l.message);
    return out;
  }

  std::unique_ptr<TempDatabase> db;
  ado::ConnectionPtr conn;
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  com::ScopedClass logClass{external::kSrvLogProgId, [this] { return log; }};
  FixedDecryption decryption{kWmsPassword};
  std::shared_ptr<DocumentRegDoc> regDoc = std::make_shared<DocumentRegDoc>();
  std::unique_ptr<plugin::CLSWM_PLUGINREGDOC> plugin;
};

}  // namespace kora::test
