#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "automation/variant.h"
#include "com/object.h"
#include "ado/recordset.h"
#include "dal/CLSWM_PLUGINREGDOCDAL.h"
#include "external/srvlog.h"
#include "external/wms_client.h"
#include "external/wms_records.h"
#include "plugin/outcome_report.h"
#include "plugin/send_outcome.h"
#include "plugin/transmission/body_fields.h"
#include "plugin/transmission/lots_by_row.h"

namespace kora::plugin {

using automation::Variant;

/// The plug-in object that the document-registration engine creates. It takes
/// part in the registrations of a company whose WMS integration is active and
/// keeps the host's context and the company's WMS settings from a successful
/// initialisation until termination.
class CLSWM_PLUGINREGDOC : public com::Object, public OutcomeReport {
 public:
  static constexpr std::string_view kClassName = "WMS_KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOC";
  static constexpr std::string_view kProgId = "KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOC";

  /// Creates the logging object (through the class registry) and the
  /// data-access object.
  CLSWM_PLUGINREGDOC();

  // --- default interface ---
  std::shared_ptr<external::Cls_SrvLog> Gcls_Log() const { return m_Gcls_Log; }
  void Gcls_Log(std::shared_ptr<external::Cls_SrvLog> value) { m_Gcls_Log = std::move(value); }

  // --- the members of the host interfaces that have behaviour, reached by
  // name through the interface tables (plugin_members.h), which also hold
  // the members without behaviour ---

  // ICLSMG_REGDOCVERT
  /// True when the plug-in takes part in the registrations that follow;
  /// False for a registration imported from the WMS and for a company whose
  /// WMS integration is not active.
  bool ICLSMG_REGDOCVERT_Initialize(const Variant& p_ConnectionString, com::ObjectPtr& p_ADOConnection,
                                    com::ObjectPtr& p_RegDoc, com::ObjectPtr& p_ActiveInterface,
                                    com::ObjectPtr& p_DittaCorrente, int16_t p_IndPlugInStd);
  void ICLSMG_REGDOCVERT_Terminate();
  /// Header saved: sends the document when its type is sent automatically
  /// and it is not both sent already and blocked from resending.
  void ICLSMG_REGDOCVERT_EndUpdateDocTestata();
  int16_t ICLSMG_REGDOCVERT_IndPlugInStd() const { return 0; }
  bool ICLSMG_REGDOCVERT_GetGestDocTestaVert(int32_t flngDitta, const std::string& fstrCodiceDocumento) const;
  bool ICLSMG_REGDOCVERT_GetGestDocCorpoVert(int32_t flngDitta, const std::string& fstrCodiceDocumento) const;
  bool ICLSMG_REGDOCVERT_GetGestDocTotaliVert(int32_t flngDitta, const std::string& fstrCodiceDocumento) const;

  // ICLSMG_REGDOCVERT2
  /// The general-functions menu's "InvioWMS" (send now) and "AnnullaWMS"
  /// (void the WMS process) items; keys compare case-sensitively, any other
  /// key does nothing.
  void ICLSMG_REGDOCVERT2_FunzGenMenuItemClick(com::ObjectPtr& fclsForm, int16_t fintTipoForm,
                                               com::ObjectPtr& fclsButtonMenu, const Variant& fintIndex,
                                               std::string& fstrKey, std::string& fstrCaption);
  /// Disables "InvioWMS" on the form of a document that counts as sent.
  void ICLSMG_REGDOCVERT2_OpenForm(com::ObjectPtr& fclsForm, int16_t fintTipoForm);

  // ICLSMG_REGDOCVERT3
  /// Refuses a change to a document already transmitted (operation types 1
  /// and 2) and a document that moves current stock in a WMS warehouse (any
  /// type but 2). `fbolIsValid` is written once the rules have run; the
  /// sender and message only on refusal; `fintOperationType` is only read.
  void ICLSMG_REGDOCVERT3_ValidateUptIns(bool& fbolIsValid, std::string& fstrSender, std::string& fstrMessage,
                                         int16_t& fintOperationType);

  // --- members for the component's own classes (the batch entry); not
  // reachable by name from outside the component ---
  com::ObjectPtr RegDocObject() const { return m_RegDoc; }
  void RegDocObject(com::ObjectPtr value) { m_RegDoc = std::move(value); }
  bool InitializePlugIn(const Variant& p_ConnectionString, com::ObjectPtr& p_ADOConnection, com::ObjectPtr& p_RegDoc,
                        com::ObjectPtr& p_ActiveInterface, com::ObjectPtr& p_DittaCorrente, int16_t p_IndPlugInStd);
  /// Runs the send routine and answers whether this call transmitted the
  /// document (False when nothing was sent).
  bool SendDocumentToWMS();
  /// How the last send of this object ended (the header save's, the form's
  /// or the batch entry's).
  const SendOutcome& lastSendOutcome() const override { return m_LastSend; }

  /// What the WMS answered about voiding a process: it may be voided, it may
  /// not (the WMS said so, or does not know the key or has it in a state
  /// that cannot be voided), or the WMS could not be asked (no connection,
  /// timeout, refused login, server failure, malformed answer).
  enum class Voidability { Voidable, NotVoidable, CouldNotAsk };

  /// How the last "AnnullaWMS" command of this object ended (outcome_report.h).
  using VoidOutcome = plugin::VoidOutcome;
  VoidOutcome lastVoidOutcome() const override { return m_LastVoidOutcome; }

  // --- late-bound surface for hosts that call by name ---
  Variant get(std::string_view member) override;
  void put(std::string_view member, const Variant& value) override;
  Variant call(std::string_view member, std::span<Variant> args) override;

 private:
  // --- form commands (form_commands.cpp) ---
  void sendCommand(const com::ObjectPtr& form);
  void voidCommand(const com::ObjectPtr& form);

  VoidOutcome m_LastVoidOutcome = VoidOutcome::None;

 private:
  friend struct PluginInspector;

  void writeLog(std::string level, std::string_view procedure, std::string message);
  // --- the send (plugin/transmission/) ---

  /// The send routine: decides whether the document goes to the WMS and
  /// transmits it.
  void InvioDocumentoWMS();
  /// Sends one document as one WMS process; True when every step succeeded.
  bool TrasmissioneProcesso(ado::RecordsetPtr& f_DocumentConfig, ado::RecordsetPtr& f_rstDocCorpo, bool& f_UseLots,
                            ado::RecordsetPtr& f_rstLots, ado::RecordsetPtr& f_rstDetails);
  /// Fills the fields common to every record of the current body row.
  bool AddRowMasterBody(std::shared_ptr<external::ProcessBodyRow>& f_Row, ado::RecordsetPtr& f_rstDocCorpo);
  /// Enters a serial number in the WMS registry with a client of its own.
  bool CreaAnagraficaSerialNumberWMS(std::string f_SerialNumber, std::string f_ItemCode, std::string f_ItemOption,
                                     std::string f_LotCode);
  /// Phase code of a subcontracting row, -1 when none is to be reported.
  int32_t PhaseCodeGet(int32_t rowNumber, ado::RecordsetPtr& rstDetails);
  /// Highest phase sequence of the row's work-order version, -1 when none.
  int32_t PhaseCodeMaxGet(int32_t companyCode, std::string numreg, int32_t rowNumber);
  /// True when the WMS answers without error that the process may be voided.
  bool CheckAnnullamentoProcesso(std::string masterKey);
  /// The same question with its three answers, for the void command.
  Voidability checkVoidability(const std::string& masterKey);
  /// True when the WMS voided the process without error.
  bool AnnullamentoProcesso(std::string masterKey);

  // Pieces of the send.
  /// A new WMS client from the class registry, initialised with the
  /// company's settings; Nothing (after its "Error" line) when Initialize failed.
  std::shared_ptr<external::WmsClient> newInitializedClient(std::string_view procedure);
  void fillProcessHeader(external::ProcessHeader& header, const ado::RecordsetPtr& f_DocumentConfig);
  /// The row loop: one InsertProcessBody per body row. False when a record
  /// could not be filled or the WMS refused a row (after its "Error" line).
  bool sendBodyRows(external::WmsClient& client, ado::RecordsetPtr& f_rstDocCorpo, bool f_UseLots,
                    ado::RecordsetPtr& f_rstLots, ado::RecordsetPtr& f_rstDetails);
  bool addLotRecords(external::ProcessBodyList& list, ado::RecordsetPtr& f_rstDocCorpo,
                     const LotsByRow::Row& lots, ado::RecordsetPtr& f_rstDetails);
  int32_t phaseCodeOf(const ado::RecordsetPtr& f_rstDocCorpo, ado::RecordsetPtr& f_rstDetails);
  /// Drops what one transmission read once for its rows: the project index,
  /// the phase answers, the master key and the body column positions.
  void forgetTransmission();
  void setProjectFields(external::ProcessBodyRow& row, const ado::RecordsetPtr& f_rstDocCorpo);
  /// "VB Error <number>: <description>" at "Error" for the exception being
  /// handled; the send's outcome keeps the number and description.
  void logRunTimeError(std::string_view procedure);
  /// Logs a failed WMS step at "Error" (`logPrefix` followed by the client's
  /// description and ")") and keeps the step for the send's outcome.
  void logWmsFailure(std::string_view procedure, std::string_view step, std::string_view logPrefix,
                     external::WmsClient& client);
  ado::Connection& connection();

  std::shared_ptr<external::Cls_SrvLog> m_Gcls_Log;
  int32_t m_CompanyCode = 0;
  int16_t m_ProgSend = 0;
  com::ObjectPtr m_RegDoc;
  com::ObjectPtr m_ActiveInterface;
  com::ObjectPtr m_DittaCorrente;
  std::shared_ptr<dal::CLSWM_PLUGINREGDOCDAL> m_DAL;
  com::ObjectPtr m_Connection;
  std::string m_baseUrl;
  std::string m_utenteWS;
  std::string m_passwordWS;
  dal::PasswordReading m_passwordReading = dal::PasswordReading::Missing;
  std::string m_wmsEnvironment;
  std::string m_xleEnvironment;
  int32_t m_ModalitaInvio = dal::koInvioAutomatico;
  int16_t m_BlockResend = 0;
  int16_t m_LastSendResult = 0;
  SendOutcome m_LastSend;
  int32_t m_IndTipodoc = dal::enDocGenerico;

  /// The project fields of each row of RowProjects, by row number, built
  /// once per transmission from a copy of the host's recordset.
  struct RowProjectIndex;
  std::shared_ptr<RowProjectIndex> m_rowProjects;
  /// The highest phase sequence by lookup (text and registration number),
  /// during a transmission: a row's lot and remainder records ask the same.
  std::optional<std::map<std::pair<std::string, std::string>, int32_t>> m_phaseMaxima;
  /// The process's master key during a transmission, for each of its records.
  std::optional<std::string> m_processMasterKey;
  /// Where the body copy's columns lie, during a transmission.
  BodyFields m_bodyFields;
};

}  // namespace kora::plugin
