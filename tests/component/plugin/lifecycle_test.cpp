/*
 * Drives CLSWM_PLUGINREGDOC directly from C++ through its lifecycle: construction, Initialize on a
 * temporary database holding two WM00_CONFIG rows, the cases where Initialize declines, host
 * errors passing through to the caller, Terminate, and the batch members. The fixture registers
 * factories for the log and decryption prog ids for its own lifetime, so the plug-in gets the
 * recording log and a decrypter built in the test. initialize() opens a fresh connection and
 * company bag on every call, so one plug-in can be initialised several times in a row.
 * PluginInspector reads state the plug-in does not expose.
 */
#include <gtest/gtest.h>

#include "com/dispatcher.h"
#include "com/registry.h"
#include "external/host.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "plugin/plugin_inspector.h"
#include "support/error_of.h"
#include "support/recording_log.h"
#include "support/recording_reg_doc.h"
#include "support/variant_print.h"
#include "support/temp_database.h"

namespace kora::plugin {

namespace {

using automation::Variant;
using test::errorOf;
using test::LogLine;
using test::RecordingLog;

constexpr const char* kPlugin = "WMS_KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOC";

class LifecycleTest : public test::EngineTest {
 protected:
  void prepare() override {
    db = std::make_unique<test::TempDatabase>(false, GetParam());
    auto conn = db->connect();
    // Company 1 is active and company 2 is not, as the decline test shows. The password column
    // holds C1 and C2.
    conn->execute("INSERT INTO WM00_CONFIG VALUES (1, 1, 'http://127.0.0.1:9', 'kora', 'C1', 'PROD', 'XLE01')", 129);
    conn->execute("INSERT INTO WM00_CONFIG VALUES (2, 0, 'http://127.0.0.1:9', 'kora', 'C2', 'PROD', 'XLE01')", 129);
  }

  // Passes the company code as whatever Variant it is given, whether text or Long, so that
  // conversion is exercised. The plug-in's own result is returned.
  bool initialize(CLSWM_PLUGINREGDOC& plugin, Variant companyCode) {
    connection = db->connect();
    company = com::makeBag({{"CompanyCode", std::move(companyCode)}});
    com::ObjectPtr regDocObject = regDoc;
    return plugin.ICLSMG_REGDOCVERT_Initialize(Variant(db->connectionString()), connection, regDocObject, active,
                                               company, 0);
  }

  std::vector<std::string> messages() const { return log->messages(); }

  std::unique_ptr<test::TempDatabase> db;
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  // The plug-in obtains its log through this factory, which is why Gcls_Log equals the fixture's
  // log.
  com::ScopedClass logClass{external::kSrvLogProgId, [this] { return log; }};
  com::ScopedClass decryptClass{external::kQrvCryptProgId, [] {
                                  auto d = std::make_shared<com::Dispatcher>();
                                  // Returns "secret-of-" plus its first argument, so a stored
                                  // password C1 reads back as "secret-of-C1".
                                  d->method("XORDecryptGeneric", [](std::span<Variant> a) {
                                    return Variant("secret-of-" + a[0].string());
                                  });
                                  return d;
                                }};
  // No document is loaded: the start-up reads only the send mode and the block.
  std::shared_ptr<test::RecordingRegDoc> regDoc = [] {
    auto r = std::make_shared<test::RecordingRegDoc>();
    // Neutral defaults. Tests set other send modes or block values before calling initialize.
    r->sendMode = 0;
    r->blockResend = 0;
    return r;
  }();
  com::ObjectPtr connection;
  com::ObjectPtr active = com::makeBag({});
  com::ObjectPtr company;
};

TEST_P(LifecycleTest, ConstructionCreatesTheLogAndTheDataAccessObject) {
  CLSWM_PLUGINREGDOC plugin;
  // The constructor logs exactly one Info line and obtains both the log and the data-access
  // object.
  EXPECT_EQ(plugin.Gcls_Log(), log);
  EXPECT_NE(PluginInspector{plugin}.dal(), nullptr);
  EXPECT_EQ(log->lines,
            (std::vector<LogLine>{{"Info", kPlugin, "Class_Initialize", "KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOC created"}}));
  // The three Get members answer False for any document and type, including a negative number or
  // empty text.
  EXPECT_FALSE(plugin.ICLSMG_REGDOCVERT_GetGestDocTestaVert(1, "BOLLA"));
  EXPECT_FALSE(plugin.ICLSMG_REGDOCVERT_GetGestDocCorpoVert(-5, ""));
  EXPECT_FALSE(plugin.ICLSMG_REGDOCVERT_GetGestDocTotaliVert(0, "X"));
  EXPECT_EQ(plugin.ICLSMG_REGDOCVERT_IndPlugInStd(), 0);
}

TEST_P(LifecycleTest, ActiveCompanyKeepsTheHostContextAndSettings) {
  CLSWM_PLUGINREGDOC plugin;
  regDoc->sendMode = 1;
  regDoc->blockResend = -1;
  ASSERT_TRUE(initialize(plugin, Variant("1")));
  PluginInspector in{plugin};
  // The company code "1" arrives as text and is held as the number 1.
  EXPECT_EQ(in.companyCode(), 1);
  EXPECT_EQ(in.baseUrl(), "http://127.0.0.1:9");
  EXPECT_EQ(in.user(), "kora");
  EXPECT_EQ(in.password(), "secret-of-C1");
  EXPECT_EQ(in.xleEnvironment(), "XLE01");
  // Send mode 1 maps to koOnDemand, while the block value -1 is kept as it is.
  EXPECT_EQ(in.sendMode(), dal::koOnDemand);
  EXPECT_EQ(in.blockResend(), -1);
  EXPECT_EQ(plugin.RegDocObject(), regDoc);
  EXPECT_EQ(messages(), (std::vector<std::string>{"KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOC created",
                                                  "ICLSMG_REGDOCVERT_Initialize start ...", "CompanyCode: 1",
                                                  "GetWMSCompanyConfiguration start ...",
                                                  "GetWMSCompanyConfiguration: True"}));
  // The decrypted password is held but never appears in any log message.
  for (const auto& line : log->lines) EXPECT_EQ(line.message.find("secret"), std::string::npos);
}

TEST_P(LifecycleTest, ImportFromTheWmsIsDeclinedWithItsOneLine) {
  CLSWM_PLUGINREGDOC plugin;
  // The constructor's line is cleared so that exactly one Trace line is expected.
  log->lines.clear();
  regDoc->gestWmsImport = true;
  EXPECT_FALSE(initialize(plugin, Variant(int32_t{1})));
  EXPECT_EQ(log->lines, (std::vector<LogLine>{{"Trace", kPlugin, "ICLSMG_REGDOCVERT_Initialize",
                                               "ICLSMG_REGDOCVERT_Initialize Annullata provenienza import WMS ..."}}));
  // An import from the WMS declines before the data-access object is set up and before any company
  // code is stored.
  EXPECT_EQ(PluginInspector{plugin}.dal()->connection(), nullptr) << "the data-access object is not initialised";
  EXPECT_EQ(PluginInspector{plugin}.companyCode(), 0);
}

TEST_P(LifecycleTest, NullImportFlagCountsAsFalse) {
  CLSWM_PLUGINREGDOC plugin;
  // A Null import flag lets Initialize succeed, as False would.
  regDoc->gestWmsImport = Variant::null();
  EXPECT_TRUE(initialize(plugin, Variant(int32_t{1})));
}

TEST_P(LifecycleTest, InactiveCompanyIsDeclinedButTheDataAccessObjectIsInitialised) {
  CLSWM_PLUGINREGDOC plugin;
  // Company 2's row exists but is inactive: Initialize returns false, yet the company code is
  // stored and the data-access object is connected. Host objects and the base URL are dropped.
  EXPECT_FALSE(initialize(plugin, Variant(int32_t{2})));
  PluginInspector in{plugin};
  EXPECT_EQ(in.companyCode(), 2);
  EXPECT_NE(in.dal()->connection(), nullptr);
  EXPECT_FALSE(in.holdsHostObjects());
  EXPECT_EQ(plugin.RegDocObject(), nullptr);
  EXPECT_EQ(in.baseUrl(), "");
  EXPECT_FALSE(initialize(plugin, Variant(int32_t{3}))) << "no configuration row at all";
}

TEST_P(LifecycleTest, UnknownSendModeKeepsThePreviousOne) {
  CLSWM_PLUGINREGDOC plugin;
  regDoc->sendMode = 2;
  ASSERT_TRUE(initialize(plugin, Variant(int32_t{1})));
  // Mode 2 maps to nothing, so the mode held before any mapping stays. A later mode 1 sets
  // koOnDemand, and another mode 2 leaves koOnDemand in place.
  EXPECT_EQ(PluginInspector{plugin}.sendMode(), dal::koInvioAutomatico);
  regDoc->sendMode = 1;
  ASSERT_TRUE(initialize(plugin, Variant(int32_t{1})));
  regDoc->sendMode = 2;
  ASSERT_TRUE(initialize(plugin, Variant(int32_t{1})));
  EXPECT_EQ(PluginInspector{plugin}.sendMode(), dal::koOnDemand);
}

TEST_P(LifecycleTest, HostFailuresReachTheCaller) {
  CLSWM_PLUGINREGDOC plugin;
  // Errors are raised rather than turned into false: text that is not a number gives a type
  // mismatch; a RegDoc without RegDocIn, or a company bag without CompanyCode, gives member not
  // supported.
  EXPECT_EQ(errorOf([&] { initialize(plugin, Variant("twelve")); }), automation::err::kTypeMismatch);
  regDoc->withRegDocIn = false;
  EXPECT_EQ(errorOf([&] { initialize(plugin, Variant(int32_t{1})); }), automation::err::kMemberNotSupported);
  regDoc->withRegDocIn = true;
  com::ObjectPtr noCompany = com::makeBag({});
  connection = db->connect();
  com::ObjectPtr rd = regDoc;
  EXPECT_EQ(errorOf([&] { plugin.ICLSMG_REGDOCVERT_Initialize(Variant(""), connection, rd, active, noCompany, 0); }),
            automation::err::kMemberNotSupported);
}

TEST_P(LifecycleTest, TerminateReleasesEverything) {
  std::weak_ptr<test::RecordingRegDoc> weakRegDoc = regDoc;
  {
    CLSWM_PLUGINREGDOC plugin;
    ASSERT_TRUE(initialize(plugin, Variant(int32_t{1})));
    // The test drops its own references, so the weak pointer can expire only once the plug-in lets
    // go.
    regDoc.reset();
    connection.reset();
    company.reset();
    EXPECT_FALSE(weakRegDoc.expired()) << "the plug-in holds the host's RegDoc";
    plugin.ICLSMG_REGDOCVERT_Terminate();
    EXPECT_TRUE(weakRegDoc.expired());
    EXPECT_FALSE(PluginInspector{plugin}.holdsAnything());
    // Terminate releases objects only; numeric fields keep their values.
    EXPECT_EQ(PluginInspector{plugin}.companyCode(), 1) << "numbers keep their values";
    EXPECT_EQ(log->lines.back(), (LogLine{"Info", kPlugin, "ICLSMG_REGDOCVERT_Terminate",
                                          "ICLSMG_REGDOCVERT_Terminate start ..."}));
  }
  CLSWM_PLUGINREGDOC declined;
  EXPECT_NO_THROW(declined.ICLSMG_REGDOCVERT_Terminate()) << "terminate works on a plug-in never initialised";
}

TEST_P(LifecycleTest, BatchMembersDriveTheSameObject) {
  CLSWM_PLUGINREGDOC plugin;
  // The RegDocObject setter and getter work on the same field that Initialize fills.
  plugin.RegDocObject(regDoc);
  EXPECT_EQ(plugin.RegDocObject(), regDoc);
  connection = db->connect();
  company = com::makeBag({{"CompanyCode", Variant(int32_t{1})}});
  com::ObjectPtr rd = regDoc;
  // InitializePlugIn takes the same six arguments as Initialize, here with a final value of 1.
  EXPECT_TRUE(plugin.InitializePlugIn(Variant(db->connectionString()), connection, rd, active, company, 1));
  EXPECT_EQ(errorOf([&] { plugin.SendDocumentToWMS(); }), automation::err::kObjectNotSet)
      << "the send reads the RegDoc's header, and no document is loaded";
}

// Each test runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, LifecycleTest, test::allEngines(), test::engineName);

}  // namespace
}  // namespace kora::plugin
