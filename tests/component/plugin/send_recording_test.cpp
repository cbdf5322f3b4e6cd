// The send as the WMS client sees it: the calls, their order, their
// arguments and the records, with a recording client in place of the WMS.

#include <gtest/gtest.h>

#include <optional>

#include "automation/regional.h"
#include "plugin/send_fixture.h"
#include "support/error_of.h"
#include "support/recording_wms_client.h"

namespace kora::test {
namespace {

using automation::Date;
using external::ProcessBodyRow;

/// One body record in a few words, for tables.
struct Rec {
  // Rows, quantities, option and phase are read with value() in brief and kept plain here; lot
  // progressive, lot, serial and project stay optional, so an unset field compares equal only to
  // nullopt in the tables.
  int32_t row;
  std::optional<int32_t> lotProgressive;
  std::optional<std::string> lot, serial;
  float q1, q2;
  std::string option;
  int32_t phase;
  std::optional<std::string> project;
  // Defaulted equality compares member by member, and that includes the float quantities exactly,
  // so table entries such as 2.5f must match the recorded value bit for bit.
  friend bool operator==(const Rec&, const Rec&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a Rec in
// failure messages; unset optionals are printed as "-" so a mismatch shows which field was
// missing.
void PrintTo(const Rec& r, std::ostream* os) {
  *os << "{row " << r.row << " lotprog " << (r.lotProgressive ? std::to_string(*r.lotProgressive) : "-") << " lot "
      << r.lot.value_or("-") << " sn " << r.serial.value_or("-") << " q " << r.q1 << "/" << r.q2 << " opt '"
      << r.option << "' phase " << r.phase << " prj " << r.project.value_or("-") << "}";
}

// Builds the Rec by aggregate initialisation, so the order of the values must follow the member
// order of Rec; the optional source fields are copied as they are, and the others are unwrapped.
Rec brief(const ProcessBodyRow& r) {
  return {r.RowNumber.value(), r.LotProgressive, r.LotCode,  r.SerialNumber,        r.Quantity1.value(),
          r.Quantity2.value(), r.ItemOption.value(), r.PhaseCode.value(), r.ProjectCode};
}

// Keeps the order of recorder.rows(), so comparing with a table checks the order of the records
// sent as well as their content.
std::vector<Rec> briefs(const WmsRecorder& recorder) {
  std::vector<Rec> out;
  for (const auto& r : recorder.rows()) out.push_back(brief(*r));
  return out;
}

// Shared base of both parameterised suites: it holds the recording client and a helper that writes
// small single-row documents straight into the database.
class SendRecordingBase : public SendFixture {
 protected:
  // Recording client standing in for the WMS; its recorder collects the calls, headers, body rows
  // and serial registrations that the tests inspect.
  RecordingWmsClass wms;
  WmsRecorder& recorder() { return *wms.recorder; }

  /// A document of company 1 (type 10, code DDT, warehouse 01) with one goods
  /// row of the given quantities, and lot rows (quantity 1 and 2 each).
  void addDocument(const std::string& numreg, const std::string& qta1, const std::string& qta2,
                   const std::vector<std::pair<std::string, std::string>>& lots) {
    // The registration number and both quantities are pasted into the SQL text, so a caller can
    // pass "NULL" to store a Null quantity; all other header values are fixed.
    sql("INSERT INTO DO11_DOCTESTATA VALUES (1, " + numreg +
        ", 'DDT', 10, 0, 0, 1001, '2026-12-09', 7, '1', NULL, '01', 101, 'REP1')");
    // A single goods row, number 1, in warehouse 01, with the two given quantities.
    sql("INSERT INTO DO30_DOCCORPO VALUES (1, " + numreg + ", 1, 10, 0, 'ART-1', 'VAR', 'PZ', 'KG', " + qta1 + ", " +
        qta2 + ", '01', 101, NULL)");
    // Lot progressives start at 4 and go up by one, and each lot code is "L" plus its progressive.
    // For example, two lots get progressives 4 and 5, so the test below expects a remainder record
    // with progressive 6.
    int prog = 4;
    for (const auto& [q1, q2] : lots) {
      const std::string p = std::to_string(prog++);
      // Each lot is tied to body row 1 and has a Null serial number.
      sql("INSERT INTO DO52_LOTTIMATRICOLE VALUES (1, " + numreg + ", 1, " + p + ", 'L" + p + "', NULL, " + q1 + ", " +
          q2 + ")");
    }
  }
};

// --- one whole document ------------------------------------------------------

class SendRecording : public SendRecordingBase, public ::testing::WithParamInterface<Engine> {
 protected:
  // Takes the database engine from the single test parameter.
  Engine engine() const override { return GetParam(); }
};

class SendRecordingRegional : public SendRecordingBase,
                              public ::testing::WithParamInterface<std::tuple<Engine, const char*>> {
 protected:
  // The engine is the first element of the tuple; the second selects the regional settings used in
  // the test body.
  Engine engine() const override { return std::get<0>(GetParam()); }
};

TEST_P(SendRecordingRegional, DocumentWithLotsSerialsProjectAndDelivery) {
  // "it" selects Italian regional settings and every other value selects C; the expectations below
  // are the same for both, so dates and the decimal 2.5 must come through whatever the regional
  // settings are.
  const automation::ScopedRegional regional(std::string(std::get<1>(GetParam())) == "it" ? automation::Regional::italian()
                                                                             : automation::Regional::c());
  // Loads document 1000001 and then raises the header-save event, which sends it automatically.
  open("1000001");
  plugin->ICLSMG_REGDOCVERT_EndUpdateDocTestata();

  // "#n" numbers the client instance. Client #1 keeps the process session open while clients #2
  // and #3 each initialise for one serial registration. The body counts 2, 3 and 1 add up to the
  // six records in the table below.
  EXPECT_EQ(recorder().calls, (std::vector<std::string>{
                                  "#1 Initialize 1 PROD http://127.0.0.1:8089 kora password(8)",
                                  "#1 Synchronize XLE01 ''",
                                  "#1 InsertProcessIni 1000001|1|1",
                                  "#2 Initialize 1 PROD http://127.0.0.1:8089 kora password(8)",
                                  "#2 RegisterSerialNumber SN-0001",
                                  "#3 Initialize 1 PROD http://127.0.0.1:8089 kora password(8)",
                                  "#3 RegisterSerialNumber SN-0002",
                                  "#1 InsertProcessBody 2",  // row 4 (shown first), two serial numbers
                                  "#1 InsertProcessBody 3",  // row 1: two lots and the remainder
                                  "#1 InsertProcessBody 1",  // row 2, no lots; row 3 is a description row
                                  "#1 InsertProcessConfirm P1",
                                  "#1 CloseSession",
                              }));

  // Index 0 is the header passed to InsertProcessIni, and index 1 is the header passed to the
  // confirm.
  const auto& h = *recorder().headers.at(0);
  EXPECT_EQ(recorder().headers.at(1), recorder().headers.at(0)) << "the same header object confirms the process";
  EXPECT_EQ(h.CompanyCode, 1);
  EXPECT_EQ(h.CustSuppType, 0);
  EXPECT_EQ(h.CustSuppCode, 1001);
  EXPECT_EQ(h.MasterKey, "1000001|1|1");
  EXPECT_EQ(h.ProcessCode, "PICK_OUT");
  EXPECT_EQ(h.DocumentDate, Date::fromParts(2026, 12, 1));
  EXPECT_EQ(h.DeliveryDate, Date::fromParts(2026, 12, 15));
  EXPECT_EQ(h.DocumentReference, "DDT 0000123/1");
  EXPECT_EQ(h.Notes, "Consegna urgente");
  EXPECT_EQ(h.HeaderFlag, -1);

  // Each row carries the project of its own row number (only row 1 has one).
  EXPECT_EQ(briefs(recorder()), (std::vector<Rec>{
                                    {4, 1, std::nullopt, "SN-0001", 1, 0, " ", -1, std::nullopt},
                                    {4, 2, std::nullopt, "SN-0002", 1, 0, " ", -1, std::nullopt},
                                    {1, 1, "L2026-01", std::nullopt, 3, 0, "ROSSO", -1, "PRJ-7"},
                                    {1, 2, "L2026-02", std::nullopt, 4, 0, "ROSSO", -1, "PRJ-7"},
                                    {1, 3, std::nullopt, std::nullopt, 3, 2.5f, "ROSSO", -1, "PRJ-7"},
                                    {2, std::nullopt, std::nullopt, std::nullopt, 4, 0, " ", -1, std::nullopt},
                                }));
  // The first record sent belongs to row 4, the row with serial numbers, which is shown first.
  const auto& first = *recorder().rows().at(0);
  EXPECT_EQ(first.MasterKey, "1000001|1|1");
  EXPECT_EQ(first.CompanyCode, 1);
  EXPECT_EQ(first.ItemCode, "ART-300");
  EXPECT_EQ(first.UnitOfMeasure1, "PZ");
  // The second unit of measure is recorded as an empty string, not left unset.
  EXPECT_EQ(first.UnitOfMeasure2, "");
  EXPECT_EQ(first.WarehouseCode, "02");
  EXPECT_FALSE(first.LinkedWarehouseCode) << "kind 0 has no linked warehouse";
  // Index 2 is the first lot record of row 1; besides the project it carries the sub-project, node
  // and job-order codes.
  const auto& lot = *recorder().rows().at(2);
  EXPECT_EQ(lot.SubProjectCode, "SUB-1");
  EXPECT_EQ(lot.ReferenceNode, "N-10");
  EXPECT_EQ(lot.JobOrderCode, "COM-42");
  EXPECT_EQ(lot.SubJobOrderCode, "SCOM-1");

  // The registry record made for SN-0001 by client #2.
  const auto& serial = *recorder().serials.at(0);
  EXPECT_EQ(serial.RecordKind, "SERIAL NUMBER");
  EXPECT_EQ(serial.ItemCode, "ART-300");
  EXPECT_EQ(serial.ItemOption, "") << "the registry gets the option as trimmed, without the blank";
  EXPECT_FALSE(serial.LotCode) << "a blank lot code is left unset";

  // One picking order is stored: state 2 after a confirmed send, progressive 1, and the master key
  // sent to the WMS. Failures in later tests leave state 99.
  EXPECT_EQ(orders("1000001"), (std::vector<PickingOrder>{{2, 1, "1000001|1|1", "PICK_OUT"}}));
  EXPECT_EQ(linesAt("Error"), std::vector<std::string>{});
  // "3 rows to send" counts goods rows (4, 1 and 2), not the six records they expand into.
  EXPECT_EQ(linesAt("Debug"),
            (std::vector<std::string>{
                "GetDocumentConfiguration: GetDocumentConfiguration: True",
                "InvioDocumentoWMS: \"DDT\" document configured to execute \"PICK_OUT\" WMS process",
                "WarehouseCheck: WarehouseCheck: True",
                "ICLSMG_REGDOCVERT_EndUpdateDocTestata: 3 rows to send.",
                "TrasmissioneProcesso: \"DDT\" document configured to execute \"PICK_OUT\" WMS process",
            }));
}

// Crosses every engine with both regional settings.
INSTANTIATE_TEST_SUITE_P(Regional, SendRecordingRegional,
                         ::testing::Combine(allEngines(), ::testing::Values("c", "it")),
                         [](const auto& info) {
                           // Test names are the engine name followed by the regional value, for
                           // example an engine's name plus "_it".
                           return engineName({std::get<0>(info.param), info.index}) + "_" +
                                  std::get<1>(info.param);
                         });

// The second send takes the next picking progressive, and the host's recordsets must be left as
// the host had set them.
TEST_P(SendRecording, SecondSendTakesTheNextNumberAndHostRecordsetsStayPut) {
  open("1000001");
  // The host's own recordsets: filtered, sorted, positioned.
  regDoc->body()->setFilter("DO30_PROGRIGA > 1");
  // The sort is applied on top of the filter, so row order is 4, 3, 2.
  regDoc->body()->setSort("DO30_PROGRIGA DESC");
  // Moves to the second record in that order, whose row number is saved to check the position
  // afterwards.
  regDoc->body()->moveNext();
  const Variant bodyRow = regDoc->body()->value("DO30_PROGRIGA");
  regDoc->lots()->moveLast();
  // The first send comes from the save event and the second from an explicit call; the second gets
  // progressive 2 and the key ending in "|2".
  plugin->ICLSMG_REGDOCVERT_EndUpdateDocTestata();
  EXPECT_TRUE(plugin->SendDocumentToWMS());
  EXPECT_EQ(orders("1000001"), (std::vector<PickingOrder>{{2, 1, "1000001|1|1", "PICK_OUT"},
                                                           {2, 2, "1000001|1|2", "PICK_OUT"}}));
  EXPECT_EQ(recorder().headers.back()->MasterKey, "1000001|1|2");
  EXPECT_EQ(regDoc->body()->filter(), "DO30_PROGRIGA > 1");
  EXPECT_EQ(regDoc->body()->sort(), "DO30_PROGRIGA DESC");
  EXPECT_EQ(regDoc->body()->value("DO30_PROGRIGA"), bodyRow);
  // With the filter still in place, rows 2, 3 and 4 remain, so the count is 3.
  EXPECT_EQ(regDoc->body()->recordCount(), 3);
  EXPECT_TRUE(regDoc->lots()->filter().empty());
  // The lots recordset is still on its last record (progressive 2) and not at EOF, so the send
  // restored its position.
  EXPECT_EQ(regDoc->lots()->value("DO52_PROG"), Variant(int32_t{2}));
  EXPECT_FALSE(regDoc->lots()->eof());
}

// --- the stop rules ------------------------------------------------------------

TEST_P(SendRecording, StopRulesOfTheHeaderSave) {
  // sendMode 0 sends when the header is saved and 1 sends only on demand; blockResend uses -1 for
  // true.
  struct Case {
    const char* name;
    int32_t sendMode;
    bool sent;
    int16_t blockResend;
    bool sends;
  };
  const Case cases[] = {
      {"automatic", 0, false, 0, true},
      {"on demand: saving sends nothing", 1, false, 0, false},
      {"sent before, resending allowed", 0, true, 0, true},
      {"sent before and blocked", 0, true, -1, false},
  };
  // The fixture is shared by all cases, so the order count is taken before each save and only the
  // growth is checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags are set before open, which reloads the document for each case.
    regDoc->sendMode = c.sendMode;
    regDoc->wmsSent = c.sent;
    regDoc->blockResend = c.blockResend;
    open("1000001");
    const size_t before = orders("1000001").size();
    plugin->ICLSMG_REGDOCVERT_EndUpdateDocTestata();
    EXPECT_EQ(orders("1000001").size(), before + (c.sends ? 1 : 0));
    if (!c.sends) {
      // When the save sends nothing, the start message is the only log line, so the stop happens
      // before any configuration or warehouse check is logged.
      EXPECT_EQ(log->messages(), std::vector<std::string>{"ICLSMG_REGDOCVERT_EndUpdateDocTestata start ..."});
    }
  }
}

// Three separate early stops, none of which may reach the client or store an order.
TEST_P(SendRecording, NothingIsRecordedWithoutConfigurationWarehouseOrRows) {
  // Sent on demand, but one row stands in warehouse 90, outside the WMS.
  regDoc->sendMode = 1;
  // Document 1000002 has one row in warehouse 90, which fails the warehouse check.
  open("1000002");
  EXPECT_FALSE(plugin->SendDocumentToWMS());
  EXPECT_EQ(linesAt("Debug").back(), "WarehouseCheck: WarehouseCheck: False");

  // An automatic send of an on-demand type finds no configuration.
  regDoc->sendMode = 0;
  open("1000002");
  plugin->ICLSMG_REGDOCVERT_EndUpdateDocTestata();
  // This is the only Debug line, so the send stops at the configuration lookup, before the
  // warehouse check.
  EXPECT_EQ(linesAt("Debug"), std::vector<std::string>{"GetDocumentConfiguration: GetDocumentConfiguration: False"});

  // Only description rows: 0 rows to send.
  sql("UPDATE DO30_DOCCORPO SET DO30_INDTIPORIGA = 1 WHERE DO30_NUMREG_CO99 = 1000001");
  open("1000001");
  EXPECT_FALSE(plugin->SendDocumentToWMS());
  EXPECT_EQ(linesAt("Debug").back(), "ICLSMG_REGDOCVERT_EndUpdateDocTestata: 0 rows to send.");

  EXPECT_TRUE(orders("1000001").empty());
  EXPECT_TRUE(orders("1000002").empty());
  // No client call was made in any of the three cases, so all the checks come before Initialize.
  EXPECT_TRUE(recorder().calls.empty());
}

// The result must reflect only the current call, not an earlier success kept by the same plug-in
// object.
TEST_P(SendRecording, SendAnswersForItsOwnCallOnly) {
  open("1000001");
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  sql("UPDATE DO30_DOCCORPO SET DO30_INDTIPORIGA = 1 WHERE DO30_NUMREG_CO99 = 1000001");
  // Reloads the document without reinitialising, so the plug-in keeps its state from the
  // successful send.
  regDoc->load(conn, 1, "1000001");
  EXPECT_FALSE(plugin->SendDocumentToWMS()) << "nothing was sent by this call";
}

// --- the document kind -----------------------------------------------------------

TEST_P(SendRecording, DocumentKindFromTypeSubtypeAndCustomerSupplier) {
  struct Case {
    const char* numreg;
    const char* change;  // an UPDATE of the header, or ""
    int32_t kind;
  };
  // Type 14 with subtype 2 gives kind 1 and subtype 3 gives kind 2. The row for 1000004 that
  // changes only DO11_TIPOCF_CG44 moves the kind from 2 to 1, so the customer/supplier type alone
  // can decide between them.
  const Case cases[] = {
      {"1000001", "", 0},
      {"1000003", "", 1},                                   // 14 / 2, customer
      {"1000004", "", 2},                                   // 14 / 3, supplier
      {"1000003", "DO11_STIPODOC = 3, DO11_TIPOCF_CG44 = 1", 2},
      {"1000004", "DO11_TIPOCF_CG44 = 0", 1},
      {"1000005", "", 4},                                   // 25 / 1
      {"1000003", "DO11_STIPODOC = 5", 0},                  // other subtypes are generic
      {"1000003", "DO11_STIPODOC = NULL", 0},
      {"1000005", "DO11_STIPODOC = 2", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.numreg) + " " + c.change);
    // Each case gets a fresh database because the header changes are saved, and the password has
    // to be stored again in each one.
    TempDatabase fresh(true, engine());
    conn = fresh.connect();
    storeWmsPassword(*conn);
    // An empty change is skipped by testing its first character.
    if (*c.change) sql(std::string("UPDATE DO11_DOCTESTATA SET ") + c.change + " WHERE DO11_NUMREG_CO99 = " + c.numreg);
    regDoc->load(conn, 1, c.numreg);
    initialize();
    // The send result is ignored here; only the kind the plug-in worked out is checked.
    plugin->SendDocumentToWMS();
    EXPECT_EQ(inspect().documentKind(), c.kind);
  }
}

// The kind must not carry over from one send to the next on the same plug-in object.
TEST_P(SendRecording, KindIsWorkedOutAnewForEveryDocument) {
  open("1000004");
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  ASSERT_EQ(inspect().documentKind(), 2);
  // The same plug-in object, a type-14 document of another subtype: generic,
  // not the previous document's kind.
  sql("UPDATE DO11_DOCTESTATA SET DO11_STIPODOC = 7 WHERE DO11_NUMREG_CO99 = 1000003");
  regDoc->load(conn, 1, "1000003");
  plugin->SendDocumentToWMS();
  EXPECT_EQ(inspect().documentKind(), 0);
}

// These header errors escape to the caller as automation errors instead of being logged, and no
// picking order is stored.
TEST_P(SendRecording, HeaderValuesThatCannotBeTakenReachTheCaller) {
  struct Case {
    const char* change;
    int32_t error;
    const char* textColumn;  // an integer column the change puts text in
  };
  const Case cases[] = {
      {"DO11_DOCUM_MG36 = NULL", automation::err::kInvalidUseOfNull, nullptr},
      {"DO11_TIPODOC = 'abc'", automation::err::kTypeMismatch, "DO11_TIPODOC"},
      {"DO11_TIPODOC = 14, DO11_STIPODOC = 2, DO11_CLIFOR_CG44 = 'x'", automation::err::kTypeMismatch,
       "DO11_CLIFOR_CG44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    TempDatabase fresh(true, engine());
    conn = fresh.connect();
    storeWmsPassword(*conn);
    // Lets the integer column accept text so that the change can put a string in it; the Null case
    // needs no such change.
    if (c.textColumn) allowAnyText("DO11_DOCTESTATA", c.textColumn);
    sql(std::string("UPDATE DO11_DOCTESTATA SET ") + c.change + " WHERE DO11_NUMREG_CO99 = 1000001");
    regDoc->load(conn, 1, "1000001");
    initialize();
    // errorOf runs the event and returns the code of the error it raised.
    EXPECT_EQ(errorOf([&] { plugin->ICLSMG_REGDOCVERT_EndUpdateDocTestata(); }), c.error);
    EXPECT_TRUE(orders("1000001").empty());
  }
}

// Unlike header read errors, these failures are caught: they give one Error line, a false result
// and an order in state 99.
TEST_P(SendRecording, BadDocumentDataFailsTheTransmissionWithItsErrorLine) {
  struct Case {
    const char* name;
    const char* change;       // an UPDATE of the body
    const char* dropColumn;   // a column the host's recordset lacks ("" for none)
    const char* table;        // of that column
    const char* line;
    const char* textColumn;   // a numeric column the change puts text in
  };
  // The missing notes column fails in TrasmissioneProcesso, and the missing second unit fails in
  // AddRowMasterBody, so each line names the step that read the column.
  const Case cases[] = {
      {"quantity that is not a number", "DO30_QTA1 = 'abc'", "", "", "TrasmissioneProcesso: VB Error 13: Type mismatch",
       "DO30_QTA1"},
      {"header without its notes", "", "DO11_NOTEDOCUM", "DO11_DOCTESTATA",
       "TrasmissioneProcesso: VB Error 3265: Item cannot be found in the collection corresponding to the requested "
       "name or ordinal.",
       nullptr},
      {"body without its second unit", "", "DO30_UM2", "DO30_DOCCORPO",
       "AddRowMasterBody: VB Error 3265: Item cannot be found in the collection corresponding to the requested name "
       "or ordinal.",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDatabase fresh(true, engine());
    conn = fresh.connect();
    storeWmsPassword(*conn);
    if (c.textColumn) allowAnyText("DO30_DOCCORPO", c.textColumn);
    // The body change is saved before load so that the host recordset picks it up.
    if (*c.change) sql(std::string("UPDATE DO30_DOCCORPO SET ") + c.change + " WHERE DO30_NUMREG_CO99 = 1000004");
    regDoc->load(conn, 1, "1000004");
    if (*c.dropColumn) {
      // The same rows without the column.
      auto all = conn->execute(std::string("SELECT * FROM ") + c.table + " WHERE " +
                                   std::string(c.table).substr(0, 4) + "_NUMREG_CO99 = 1000004", ado::adCmdText);
      std::string columns;
      // Every column except the dropped one is kept, separated by commas.
      for (size_t i = 0; i < all->fieldCount(); ++i)
        if (!com::sameName(all->fieldInfo(i).name, c.dropColumn)) columns += (columns.empty() ? "" : ", ") + all->fieldInfo(i).name;
      auto partial = conn->execute("SELECT " + columns + " FROM " + c.table + " WHERE " +
                                       std::string(c.table).substr(0, 4) + "_NUMREG_CO99 = 1000004", ado::adCmdText);
      // Puts the reduced recordset in the header or body slot, depending on which table the column
      // came from.
      regDoc->replace(std::string(c.table) == "DO11_DOCTESTATA" ? RecordingRegDoc::kHeader : RecordingRegDoc::kBody, partial);
    }
    initialize();
    EXPECT_FALSE(plugin->SendDocumentToWMS());
    EXPECT_EQ(linesAt("Error"), std::vector<std::string>{c.line});
    // The order is written before the failure and then set to state 99, with process
    // SUBCONTRACT_OUT for this document.
    EXPECT_EQ(orders("1000004"), (std::vector<PickingOrder>{{99, 1, "1000004|1|1", "SUBCONTRACT_OUT"}}));
  }
}

// The delivery, row project and row detail recordsets may be absent: the send still succeeds and
// leaves the fields they supply unset.
TEST_P(SendRecording, RecordsetsTheHostMayLeaveOut) {
  open("1000001");
  regDoc->replace(RecordingRegDoc::kDeliveryData, nullptr);
  regDoc->replace(RecordingRegDoc::kRowProjects, nullptr);
  regDoc->replace(RecordingRegDoc::kRowDetails, nullptr);
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  EXPECT_FALSE(recorder().headers.at(0)->DeliveryDate);
  for (const auto& r : recorder().rows()) EXPECT_FALSE(r->ProjectCode);
  // A Null registration number cannot be taken as text: nothing is recorded.
  sql("UPDATE DO11_DOCTESTATA SET DO11_NOTEDOCUM = NULL WHERE DO11_NUMREG_CO99 = 1000001");
  // This header selects a Null registration number and has no notes column.
  auto header = conn->execute("SELECT DO11_DITTA_CG18, NULL AS DO11_NUMREG_CO99, DO11_DOCUM_MG36, DO11_TIPODOC, "
                              "DO11_STIPODOC, DO11_TIPOCF_CG44, DO11_CLIFOR_CG44, DO11_CODDEP FROM DO11_DOCTESTATA "
                              "WHERE DO11_NUMREG_CO99 = 1000001",
                              ado::adCmdText);
  regDoc->replace(RecordingRegDoc::kHeader, header);
  // The Null number escapes as an error rather than a logged failure.
  EXPECT_EQ(errorOf([&] { plugin->SendDocumentToWMS(); }), automation::err::kInvalidUseOfNull);
  // The one order is from the successful send above; the failing send added none.
  EXPECT_EQ(orders("1000001").size(), 1u);
}

// The host gives the number as zero-padded text, yet the stored key and every key sent use the
// stored form 1000001.
TEST_P(SendRecording, AHeaderGivingAPaddedNumberSendsTheMasterKeyThatIsStored) {
  open("1000001");
  // A host that reports the registration number as padded text.
  regDoc->replace(RecordingRegDoc::kHeader, conn->execute(
      "SELECT DO11_DITTA_CG18, '0001000001' AS DO11_NUMREG_CO99, DO11_DOCUM_MG36, DO11_TIPODOC, DO11_STIPODOC, "
      "DO11_TIPOCF_CG44, DO11_CLIFOR_CG44, DO11_CODDEP, DO11_DATADOC, DO11_NUMDOC, DO11_SEZDOC, DO11_NOTEDOCUM "
      "FROM DO11_DOCTESTATA WHERE DO11_NUMREG_CO99 = 1000001",
      ado::adCmdText));
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  ASSERT_EQ(orders("1000001").size(), 1u);
  const std::string stored = orders("1000001").at(0).masterKey;
  EXPECT_EQ(stored, "1000001|1|1");
  // The header and each row must carry the key that was stored, not one rebuilt from the padded
  // text.
  EXPECT_EQ(*recorder().headers.at(0)->MasterKey, stored);
  for (const auto& r : recorder().rows()) EXPECT_EQ(*r->MasterKey, stored);
}

// --- lots ---------------------------------------------------------------------------

TEST_P(SendRecording, LotQuantitiesAgainstTheRow) {
  struct Case {
    const char* name;
    const char* qta1;
    const char* qta2;
    std::vector<std::pair<std::string, std::string>> lots;
    std::vector<std::pair<float, float>> quantities;  // of the records sent
    std::optional<int32_t> remainderProgressive;
  };
  // For example, in "lots short" 10 - (3 + 4) = 3 goes in a remainder with progressive 6. In "lots
  // over" 10 - (3 + 8) = -1 is sent. In "second quantity short" 7 - 7 = 0 and 2 - 0.5 = 1.5 go
  // with progressive 5. When the lots add up, no remainder is sent.
  const Case cases[] = {
      {"lots add up", "7", "1", {{"3", "0.5"}, {"4", "0.5"}}, {{3, 0.5f}, {4, 0.5f}}, std::nullopt},
      {"lots short: remainder", "10", "0", {{"3", "0"}, {"4", "0"}}, {{3, 0}, {4, 0}, {3, 0}}, 6},
      {"lots over: negative remainder", "10", "0", {{"3", "0"}, {"8", "0"}}, {{3, 0}, {8, 0}, {-1, 0}}, 6},
      {"second quantity short", "7", "2", {{"7", "0.5"}}, {{7, 0.5f}, {0, 1.5f}}, 5},
      {"no lot for the row", "5", "0", {}, {{5, 0}}, std::nullopt},
      {"Null first quantity, lots add up on the second", "NULL", "1", {{"1", "1"}}, {{1, 1}}, std::nullopt},
  };
  // The counter gives each case its own registration number, 3000001 upwards, in the shared
  // database.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string numreg = std::to_string(3000000 + ++n);
    addDocument(numreg, c.qta1, c.qta2, c.lots);
    regDoc->load(conn, 1, numreg);
    initialize();
    // Clears the body calls so that the size check below counts only this case.
    recorder().bodies.clear();
    ASSERT_TRUE(plugin->SendDocumentToWMS());
    std::vector<std::pair<float, float>> quantities;
    for (const auto& r : recorder().rows()) quantities.emplace_back(*r.get()->Quantity1, *r->Quantity2);
    EXPECT_EQ(quantities, c.quantities);
    // Each goods row gives one InsertProcessBody, whatever the number of lot and remainder records
    // it expands into.
    ASSERT_EQ(recorder().bodies.size(), 1u) << "one InsertProcessBody per body row";
    if (c.remainderProgressive) {
      // The remainder record takes the next free progressive and carries no lot code.
      EXPECT_EQ(recorder().rows().back()->LotProgressive, c.remainderProgressive);
      EXPECT_FALSE(recorder().rows().back()->LotCode);
    }
  }
}

TEST_P(SendRecording, LotsReachTheirOwnRowsWhateverTheirOrder) {
  // Two goods rows; their lots stored out of row order, one lot of a row the
  // document does not have, and the host's recordset sorted by progressive,
  // highest first. (The quantity column takes text for the second part.)
  allowAnyText("DO52_LOTTIMATRICOLE", "DO52_QTA1");
  // Registration number 3200001 is not used by the other tests.
  sql("INSERT INTO DO11_DOCTESTATA VALUES (1, 3200001, 'DDT', 10, 0, 0, 1001, '2026-12-09', 8, '1', NULL, '01', 101, "
      "'REP1')");
  // Rows 1 and 2, each with quantity 6 and no second quantity.
  for (const char* row : {"1", "2"})
    sql(std::string("INSERT INTO DO30_DOCCORPO VALUES (1, 3200001, ") + row + ", " + row +
        ", 0, 'ART-1', 'VAR', 'PZ', 'KG', 6, 0, '01', 101, NULL)");
  // Each entry is {row, progressive, quantity}. Row 1 has lots 2 and 5 (2 + 4 = 6), row 2 has lots
  // 1 and 4 (1 + 5 = 6), and lot 3 belongs to row 9, which the document lacks. Both rows are
  // therefore covered exactly and need no remainder.
  const char* lots[][3] = {{"2", "1", "1"}, {"1", "2", "2"}, {"9", "3", "1"}, {"2", "4", "5"}, {"1", "5", "4"}};
  for (const auto& [row, prog, qty] : lots)
    sql(std::string("INSERT INTO DO52_LOTTIMATRICOLE VALUES (1, 3200001, ") + row + ", " + prog + ", 'L" + prog +
        "', NULL, " + qty + ", 0)");
  regDoc->load(conn, 1, "3200001");
  auto sorted = regDoc->RowLotsSerials();
  sorted->setSort("DO52_PROG DESC");
  // Puts the sorted recordset in place of the host's lots so the plug-in reads it in that order.
  regDoc->replace(RecordingRegDoc::kRowLotsSerials, sorted);
  initialize();
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  // Records follow body row order and, within a row, the recordset's descending progressive order.
  // Lot 3 of row 9 is never sent.
  EXPECT_EQ(briefs(recorder()), (std::vector<Rec>{
                                    {1, 5, "L5", std::nullopt, 4, 0, "VAR", -1, std::nullopt},
                                    {1, 2, "L2", std::nullopt, 2, 0, "VAR", -1, std::nullopt},
                                    {2, 4, "L4", std::nullopt, 5, 0, "VAR", -1, std::nullopt},
                                    {2, 1, "L1", std::nullopt, 1, 0, "VAR", -1, std::nullopt},
                                }));
  EXPECT_EQ(recorder().bodies.size(), 2u);
  // The plug-in must restore the host recordset's sort and filter after reading it.
  EXPECT_EQ(sorted->sort(), "DO52_PROG DESC") << "the host's recordset keeps its sort";
  EXPECT_EQ(sorted->filter(), "");

  // A lot quantity that is no number fails its own row: the row before it
  // has gone out, as it did when each row's lots were read in turn.
  sql("UPDATE DO52_LOTTIMATRICOLE SET DO52_QTA1 = 'abc' WHERE DO52_NUMREG_CO99 = 3200001 AND DO52_PROG = 4");
  regDoc->load(conn, 1, "3200001");
  initialize();
  recorder().bodies.clear();
  EXPECT_FALSE(plugin->SendDocumentToWMS());
  EXPECT_EQ(linesAt("Error"), std::vector<std::string>{"TrasmissioneProcesso: VB Error 13: Type mismatch"});
  // Only row 1's InsertProcessBody was made before the failure.
  EXPECT_EQ(recorder().bodies.size(), 1u);
}

TEST_P(SendRecording, NullQuantityThatMustBeSentFailsTheTransmission) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> lots;
  };
  // The first case sends the row whole with a Null first quantity. The second case needs a
  // remainder of 2 - 0 on the second quantity, and that remainder would need the Null first
  // quantity as well.
  const Case cases[] = {{"without lots", {}}, {"with a remainder on the second quantity", {{"1", "0"}}}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string numreg = std::to_string(3100000 + ++n);
    addDocument(numreg, "NULL", "2", c.lots);
    regDoc->load(conn, 1, numreg);
    initialize();
    EXPECT_FALSE(plugin->SendDocumentToWMS());
    EXPECT_EQ(linesAt("Error"), std::vector<std::string>{"TrasmissioneProcesso: VB Error 94: Invalid use of Null"});
    // The order was stored and then set to state 99.
    EXPECT_EQ(orders(numreg).at(0).state, 99);
    // The process is never confirmed.
    EXPECT_NE(recorder().operations().back(), "InsertProcessConfirm");
  }
}

TEST_P(SendRecording, WithoutLotsSettingOrRecordsetRowsGoWhole) {
  open("1000001");
  // The host's lots recordset is removed while the lots setting stays on, and the rows are still
  // sent whole.
  regDoc->replace(RecordingRegDoc::kRowLotsSerials, nullptr);  // the setting is on, but the host has no lots
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  regDoc->load(conn, 1, "1000001");
  regDoc->settings().host().LotsAndSerials(false);
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  for (const auto& r : recorder().rows()) EXPECT_FALSE(r->LotProgressive);
  // Three goods rows from each of the two sends make six records, none with a lot progressive.
  EXPECT_EQ(recorder().rows().size(), 6u);
  EXPECT_EQ(recorder().counts["RegisterSerialNumber"], 0);
}

// --- serial numbers ---------------------------------------------------------------

TEST_P(SendRecording, SerialRegistryFailures) {
  // The registry's client cannot start: the lot goes without its number.
  open("1000001");
  // The second Initialize belongs to client #2, which registers SN-0001 in the call order seen
  // above. That lot goes without its number, while SN-0002 on client #3 still succeeds.
  recorder().failOn("Initialize", 2, 20, "refused credentials");
  // A failed serial registration does not fail the send.
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  EXPECT_EQ(linesAt("Error"), std::vector<std::string>{"CreaAnagraficaSerialNumberWMS: KORA_WMSWS initialization "
                                                       "failed (Initialize: refused credentials)"});
  EXPECT_FALSE(recorder().rows().at(0)->SerialNumber);
  EXPECT_EQ(recorder().rows().at(1)->SerialNumber, "SN-0002");

  // The registry refuses the number: reported, and the lot still carries it.
  recorder().failures.clear();
  recorder().bodies.clear();
  recorder().failOn("RegisterSerialNumber", 0, 1409, "already registered for another item");
  log->lines.clear();
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  // Both serial registrations of this send are refused, giving the two Error lines.
  EXPECT_EQ(linesAt("Error").size(), 2u);
  EXPECT_EQ(linesAt("Error").at(0), "CreaAnagraficaSerialNumberWMS: KORA_WMSWS RegisterSerialNumber failed "
                                    "(RegisterSerialNumber: already registered for another item)");
  EXPECT_EQ(recorder().rows().at(0)->SerialNumber, "SN-0001");
  // The send is still confirmed, so the order reaches state 2.
  EXPECT_EQ(orders("1000001").back().state, 2);
}

// --- no usable password ---------------------------------------------------------------

// The WMS could only refuse the login: nothing is written and nothing sent,
// and the reason is the password's.
TEST_P(SendRecording, WithoutAUsablePasswordNothingIsWrittenNorSent) {
  struct Case {
    const char* stored;      // WM00_WAPASSWORD; nullptr for NULL
    const char* deciphered;  // what the decryption gives; nullptr when it fails
    dal::PasswordReading reading;
  };
  // A NULL or blank stored value is Missing whatever the decryption gives. A decryption that
  // throws is NotDeciphered, and one that returns bytes the reading rejects is NotText.
  const Case cases[] = {
      {nullptr, "password", dal::PasswordReading::Missing},
      {"  ", "password", dal::PasswordReading::Missing},
      {"enciphered", nullptr, dal::PasswordReading::NotDeciphered},
      {"enciphered", "\x01\x9C\xFF", dal::PasswordReading::NotText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "NULL");
    // The value is bound as a parameter, and Variant::null() stores SQL NULL for the first case.
    conn->execute("UPDATE WM00_CONFIG SET WM00_WAPASSWORD = ?", {c.stored ? Variant(c.stored) : Variant::null()},
                  ado::adCmdText | ado::adExecuteNoRecords);
    const char* deciphered = c.deciphered;
    // For the scope of the case, the decryption class is replaced with a dispatcher that either
    // throws error 5 or returns the chosen text.
    com::ScopedClass decrypt{external::kQrvCryptProgId, [deciphered] {
                               auto d = std::make_shared<com::Dispatcher>();
                               d->method("XORDecryptGeneric", [deciphered](std::span<Variant>) -> Variant {
                                 if (!deciphered) throw automation::Error(5, "no key configured");
                                 return Variant(deciphered);
                               });
                               return d;
                             }};
    open("1000001");
    // Clears the calls made during open, so the check below covers only the send.
    recorder().calls.clear();
    EXPECT_FALSE(plugin->SendDocumentToWMS());
    EXPECT_EQ(plugin->lastSendOutcome().kind, plugin::SendOutcome::Kind::NoPassword);
    EXPECT_FALSE(plugin->lastSendOutcome().wroteOrder());
    // The outcome, its description and the Error line must all use the same problem text for the
    // reading.
    const std::string problem(dal::passwordProblem(c.reading));
    EXPECT_EQ(plugin->lastSendOutcome().description, problem);
    EXPECT_EQ(linesAt("Error"), std::vector<std::string>{"InvioDocumentoWMS: " + problem + ": nothing sent"});
    EXPECT_TRUE(orders("1000001").empty());
    EXPECT_TRUE(recorder().calls.empty());
  }
}

// --- failures at each step ------------------------------------------------------------

TEST_P(SendRecording, EachFailingStepGivesItsOneErrorLineAndState99) {
  struct Case {
    const char* operation;
    int occurrence;
    const char* line;
    const char* lastCall;
  };
  // The occurrence is 1 for each step except InsertProcessBody, where 2 lets the first row go out
  // before the failure.
  const Case cases[] = {
      {"Initialize", 1, "KORA_WMSWS initialization failed (Initialize: refused by the test)", "Initialize"},
      {"Synchronize", 1, "Syhchronization failed (Synchronize: refused by the test)", "Synchronize"},
      {"InsertProcessIni", 1, "KORA_WMSWS InsertProcessIni failed (InsertProcessIni: refused by the test)",
       "InsertProcessIni"},
      // A row refused in the middle stops the process before the confirm.
      {"InsertProcessBody", 2, "KORA_WMSWS InsertProcessBody failed (InsertProcessBody: refused by the test)",
       "InsertProcessBody"},
      {"InsertProcessConfirm", 1,
       "KORA_WMSWS InsertProcessConfirm failed (InsertProcessConfirm: refused by the test)", "InsertProcessConfirm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    TempDatabase fresh(true, engine());
    conn = fresh.connect();
    storeWmsPassword(*conn);
    // A recording client made for this case; its recorder is the one whose operations are checked
    // below.
    RecordingWmsClass local;
    local.recorder->failOn(c.operation, c.occurrence);
    regDoc->load(conn, 1, "1000001");
    initialize();
    EXPECT_FALSE(plugin->SendDocumentToWMS());
    EXPECT_EQ(linesAt("Error"), std::vector<std::string>{std::string("TrasmissioneProcesso: ") + c.line});
    // Every failure leaves the single order in state 99 with its first key.
    EXPECT_EQ(orders("1000001"), (std::vector<PickingOrder>{{99, 1, "1000001|1|1", "PICK_OUT"}}));
    auto ops = local.recorder->operations();
    EXPECT_EQ(ops.back(), c.lastCall) << "nothing is called after the failing step";
    // The session is not closed after a failing step.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "CloseSession"), 0);
  }
}

TEST_P(SendRecording, ClientThatCannotBeCreatedIsARunTimeError) {
  open("1000001");
  // Registers a factory for the client's ProgID that returns a null object, so the client cannot
  // be created.
  com::ScopedClass none(external::kWmsClientProgId, [] { return com::ObjectPtr(); });
  EXPECT_FALSE(plugin->SendDocumentToWMS());
  EXPECT_EQ(linesAt("Error"), std::vector<std::string>{"TrasmissioneProcesso: VB Error 429: ActiveX component can't "
                                                       "create object: KORA_WMSWS.WmsClient"});
  // The order was written before the client was needed and is left in state 99.
  EXPECT_EQ(orders("1000001").at(0).state, 99);
}

// --- kinds with their own fields ------------------------------------------------------------

TEST_P(SendRecording, InternalTransferCarriesLinkedWarehouseAndLocation) {
  // 1000003 is a type-14 document with subtype 2, which the kind table above gives as kind 1.
  open("1000003");
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  const auto rows = recorder().rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->LinkedWarehouseCode, "02");
  EXPECT_EQ(rows[0]->WmsLocation, "A-01-03");
  EXPECT_FALSE(rows[1]->LinkedWarehouseCode) << "a blank linked warehouse asks for no location";
  EXPECT_FALSE(rows[1]->WmsLocation);
  // Only the subcontracting return fills in the phase code; here it is -1.
  EXPECT_EQ(rows[0]->PhaseCode, -1);
}

TEST_P(SendRecording, SubcontractingReturnCarriesPhaseCodes) {
  // 1000005 is type 25 with subtype 1, which the kind table gives as kind 4.
  open("1000005");
  ASSERT_TRUE(plugin->SendDocumentToWMS());
  const auto rows = recorder().rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->PhaseCode, 530) << "phase sequence 30 of 40";
  EXPECT_EQ(rows[1]->PhaseCode, -1) << "row 2 is at the last phase of its cycle";
  EXPECT_FALSE(rows[0]->LinkedWarehouseCode);
}

TEST_P(SendRecording, PhaseCodeEdgeCases) {
  open("1000005");
  auto in = inspect();
  ado::RecordsetPtr none;
  // A null phases recordset gives -1 without failing.
  EXPECT_EQ(in.phaseCodeGet(1, none), -1);
  // A row number without a work-order version: the aggregate is Null.
  EXPECT_EQ(in.phaseCodeMaxGet(1, "1000005", 9), -1);
  // The Null aggregate is logged at Debug level, not Error.
  EXPECT_EQ(linesAt("Debug"), std::vector<std::string>{"PhaseCodeMaxGet: Invalid use of Null"});
  // Row 1 of 1000005 has 40 as its highest phase sequence.
  EXPECT_EQ(in.phaseCodeMaxGet(1, "1000005", 1), 40);
  EXPECT_EQ(in.phaseCodeMaxGet(1, "1000005' OR '1' = '1", 1), -1) << "the number is bound, not pasted";
  // A Null phase code on the latest phase.
  sql("UPDATE DO46_FASIRIGA SET DO46_CODFASE = NULL WHERE DO46_CODSEQFASE = 30");
  regDoc->load(conn, 1, "1000005");
  log->lines.clear();
  // A clone, so the filter below leaves the host's details recordset untouched.
  auto phases = regDoc->details()->clone();
  phases->setFilter("DO46_PROGRIGA = 1");
  EXPECT_EQ(in.phaseCodeGet(1, phases), -1);
  EXPECT_EQ(linesAt("Debug"), std::vector<std::string>{"PhaseCodeGet: Invalid use of Null"});
  // After the call the clone has the descending sort by phase sequence and still keeps its filter.
  EXPECT_EQ(phases->sort(), "DO46_CODSEQFASE DESC");
  EXPECT_EQ(phases->filter(), "DO46_PROGRIGA = 1");
}

// --- voiding ------------------------------------------------------------------------------

TEST_P(SendRecording, VoidCheckAndVoid) {
  open("1000001");
  auto in = inspect();
  using V = plugin::CLSWM_PLUGINREGDOC::Voidability;
  struct Case {
    const char* name;
    int16_t flag;
    std::optional<int32_t> failure;  // ProcessVoidable's error code
    V answer;
  };
  // Only flag 1 with no error is Voidable. Errors 1404 and 1409 give NotVoidable, while 11 and
  // 1500 give CouldNotAsk.
  const Case cases[] = {
      {"voidable", 1, std::nullopt, V::Voidable},
      {"flag 0", 0, std::nullopt, V::NotVoidable},
      {"flag 2", 2, std::nullopt, V::NotVoidable},
      {"flag -1", -1, std::nullopt, V::NotVoidable},
      {"unknown key", 1, 1404, V::NotVoidable},
      {"wrong state", 1, 1409, V::NotVoidable},
      {"timeout", 1, 11, V::CouldNotAsk},
      {"server failure", 1, 1500, V::CouldNotAsk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case resets the failure, the flag and the log so that the error count covers only its
    // own two calls.
    recorder().failures.clear();
    recorder().voidableFlag = c.flag;
    if (c.failure) recorder().failOn("ProcessVoidable", 0, *c.failure);
    log->lines.clear();
    EXPECT_EQ(in.checkVoidability("1000001|1|1"), c.answer);
    // The boolean check is true only when the answer is Voidable.
    EXPECT_EQ(in.checkAnnullamentoProcesso("1000001|1|1"), c.answer == V::Voidable);
    // The two checks of a failing case leave two Error lines between them; cases without an error
    // log none.
    EXPECT_EQ(linesAt("Error").size(), c.failure ? 2u : 0u);
  }
  // These lines come from the last case, the only one the log still holds.
  EXPECT_EQ(log->lines.at(0).message, "CheckAnnullamentoProcesso start ...");
  EXPECT_EQ(log->lines.at(1).message, "\"1000001|1|1\" WMS MasterKey");

  recorder().failures.clear();
  // If the client cannot initialise, the voidability cannot be asked and voiding stops before any
  // ProcessVoid call.
  recorder().failOn("Initialize", 0, 10, "cannot connect");
  EXPECT_EQ(in.checkVoidability(""), V::CouldNotAsk);
  EXPECT_FALSE(in.annullamentoProcesso(""));
  EXPECT_EQ(recorder().counts["ProcessVoid"], 0);

  recorder().failures.clear();
  log->lines.clear();
  // With no failure set, voiding succeeds; the next call then fails at ProcessVoid and returns
  // false with one Error line.
  EXPECT_TRUE(in.annullamentoProcesso("1000001|1|1"));
  recorder().failOn("ProcessVoid", 0, 1409, "not voidable");
  EXPECT_FALSE(in.annullamentoProcesso("1000001|1|1"));
  EXPECT_EQ(linesAt("Error"), std::vector<std::string>{"AnnullamentoProcesso: ProcessVoidable failed (ProcessVoid: "
                                                       "not voidable)"});
  // The last call was made by the newest client, whose number equals the client count.
  EXPECT_EQ(recorder().calls.back(), "#" + std::to_string(recorder().clients) + " ProcessVoid 1000001|1|1");
}

// Runs the single-parameter suite once for each engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, SendRecording, allEngines(), engineName);

}  // namespace
}  // namespace kora::test
