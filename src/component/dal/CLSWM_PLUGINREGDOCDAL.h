#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ado/connection.h"
#include "ado/recordset.h"
#include "automation/variant.h"
#include "com/object.h"
#include "dal/password_report.h"
#include "dal/wms_password.h"
#include "external/decrypt.h"
#include "external/srvlog.h"

namespace kora::dal {

using automation::Variant;

/// Send mode of a document type (WM02_INDINVIO).
enum koInvioDocumentoWMS : int32_t { koInvioAutomatico = 0, koOnDemand = 1 };

/// Document kind (WM02_INDTIPODOC).
enum enIndTipodoc : int32_t { enDocGenerico = 0, enDocLPInterna = 1, enDocLPCLPassivo = 2, endDocForCLav = 4 };

/// Title of every message the plug-in shows.
inline constexpr std::string_view kWarningTitle = "Emissione diretta documenti";

/// The plug-in's data access: every SQL statement of the component runs
/// here, on the host's connection, and logs through the plug-in's logging
/// object. Operations trap nothing unless said: ADO, conversion and logging
/// failures reach the caller with their own number and text.
///
/// Text values that come from outside (document codes, registration numbers,
/// warehouse codes) are written as SQL literals with embedded apostrophes
/// doubled, so they are stored and matched exactly and never change what a
/// statement does.
class CLSWM_PLUGINREGDOCDAL : public com::Object, public PasswordReport {
 public:
  static constexpr std::string_view kClassName = "WMS_KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOCDAL";
  static constexpr std::string_view kProgId = "KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOCDAL";

  // --- public interface, in the class's order ---

  /// Keeps the connection string, the connection (13 when `p_Connection` is
  /// not a connection) and the logging object (438 when it is not one).
  void Initialize(const std::string& p_ConnectionString, const com::ObjectPtr& p_Connection,
                  const com::ObjectPtr& p_vbrGlobal);
  void Terminate();

  /// True when the company has a WM00_CONFIG row whose flag is 1; then the
  /// five settings are filled (the password deciphered). False leaves them.
  bool GetWMSCompanyConfiguration(int32_t p_CompanyCode, std::string& m_baseUrl, std::string& m_utenteWS,
                                  std::string& m_passwordWS, std::string& m_wmsEnvironment,
                                  Variant& m_xleEnvironment);

  /// The configuration row of a document type for a send mode (0 when
  /// omitted) and the generic document kind.
  bool GetDocumentConfiguration(int32_t& f_CompanyCode, std::string& f_DocumentCode,
                                ado::RecordsetPtr& f_DocumentConfig,
                                std::optional<int32_t> ModalitaInvioDocumentoWMS = std::nullopt);

  /// Inserts a picking order in state 0 and returns its WM10_ID. The
  /// registration number is stored, and put in the master key, as the whole
  /// number it stands for ("0123 " as 123); 13 and nothing stored when it is
  /// not a whole number.
  int32_t CreazioneOrdineDiPrelievo(int32_t f_CompanyCode, const std::string& f_Numreg,
                                    const std::string& f_ProcessoWMS, int16_t ProgSend);
  void ImpostaStatoOrdineDiPrelievo(int32_t f_IDOrdine, int32_t f_Stato);

  /// CG44_IDCLIFOR of a customer/supplier, 0 when there is none.
  int32_t GetCustomerSupplierCode(int32_t& Company, int16_t& CustSuppType, int32_t& CustSuppCode);

  std::string RTrimN(const Variant& fvarValore) const;
  Variant CDecN(const Variant& fvarValore) const;

  /// True when a picking order of the document is in state 2 (transmitted).
  bool DocumentAlreadySendToWMS(int32_t f_CompanyCode, const std::string& f_Numreg);

  /// True when a body row stands in a WMS warehouse with a causal that moves
  /// current stock. Reads its own clone of the body; the header at its
  /// current record.
  bool DocumentConfigurationWMSFailure(const ado::RecordsetPtr& rst_doccorpo, const ado::RecordsetPtr& rst_doctestata);
  bool IsWarehouseWMS(int32_t p_CompanyCode, const std::string& m_WarehouseCode);
  /// True when the causal's rule for quantity 1 updates it (indicator > 0);
  /// 3021 when the causal has no such rule.
  bool IsMovementStock(int16_t p_causalmovement);
  /// True when every body row's warehouse is run by the WMS.
  bool WarehouseCheck(int32_t p_CompanyCode, const ado::RecordsetPtr& f_rstdoctesta,
                      const ado::RecordsetPtr& f_rstdoccorpo);

  /// Send number for the document's next transmission.
  int16_t GetProgSend(int32_t f_CompanyCode, const std::string& f_Numreg);
  std::string GetDepartmentwhLo58(const std::string& fDO30_ID) const;

  /// Shows a message through the logging object's ShowWarning, or the message
  /// box when it is Nothing; returns the button chosen.
  int32_t VisualizzaWarning(const com::ObjectPtr& Gcls_Log, const std::string& SubOrFunctionName,
                            const std::string& DettaglioWarning, int32_t ShowWarningMode = 0);

  // --- members only the component calls ---

  bool GetDocumentConfigurationByKind(int32_t& f_CompanyCode, std::string& f_DocumentCode,
                                      ado::RecordsetPtr& f_DocumentConfig, int32_t& ModalitaInvioDocumentoWMS,
                                      int16_t IndTipodoc);
  /// WMS location of a body row for its linked warehouse and the document's
  /// department; "" when there is none. The row number must hold a whole
  /// number (a number or numeric text); anything else raises 13.
  std::string GetLocationWMS(int32_t company, const std::string& numreg, const Variant& rowNumber);
  /// Within the life of a scope, each exact lookup text of the per-row checks
  /// (warehouse, stock movement, location) runs once and its repeats are
  /// answered from the first result: the tables are taken as they were at
  /// the first lookup. A lookup that fails is not kept. Scopes nest; the
  /// answers go with the outermost.
  class LookupScope {
   public:
    explicit LookupScope(CLSWM_PLUGINREGDOCDAL& dal);
    ~LookupScope();
    LookupScope(const LookupScope&) = delete;
    LookupScope& operator=(const LookupScope&) = delete;

   private:
    CLSWM_PLUGINREGDOCDAL& dal_;
  };

  /// What the last GetWMSCompanyConfiguration found of the stored password.
  PasswordReading passwordReading() const override { return m_PasswordReading; }

  // --- late-bound surface: the public operations by name, for hosts that
  // create the class by ProgID; by-reference arguments are written back ---
  Variant call(std::string_view member, std::span<Variant> args) override;

  // Fields, exposed read-only for the component and its tests.
  const std::shared_ptr<external::Cls_SrvLog>& log() const { return m_Log; }
  const std::string& connectionString() const { return m_ConnectionString; }
  const ado::ConnectionPtr& connection() const { return m_Connection; }

 private:
  struct LookupAnswers {
    std::unordered_map<std::string, Variant> values;
    std::unordered_map<std::string, bool> rows;
  };
  /// A lookup's first value (lookupValue) or whether it finds a row, from
  /// the scope's answers when one is open.
  Variant lookupValue(const std::string& text);
  bool lookupFindsRow(const std::string& text);
  std::string DecryptPassword(const Variant& value);
  void writeLog(std::string_view level, std::string_view procedure, std::string_view message);
  ado::Connection& conn() const;

  std::shared_ptr<external::Cls_SrvLog> m_Log;
  PasswordReading m_PasswordReading = PasswordReading::Missing;
  std::unique_ptr<LookupAnswers> m_Lookups;
  int m_LookupScopes = 0;
  std::string m_ConnectionString;
  ado::ConnectionPtr m_Connection;
  // The log takes its four texts by reference; they are filled in here, so
  // the trace line of every body row's check allocates nothing.
  struct LogLine {
    std::string level, className, procedure, message;
  } m_LogLine;
};

}  // namespace kora::dal
