#include "dal/CLSWM_PLUGINREGDOCDAL.h"

#include <optional>
#include <unordered_set>

#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "com/registry.h"
#include "dal/command_texts.h"
#include "dal/master_key.h"
#include "dal/send_number.h"
#include "external/registration_number.h"

namespace kora::dal {

using automation::CStr;
using automation::Error;

namespace {

/// True when a number as CDecN gives it (always a Decimal) is greater than 0.
bool positive(const Variant& number) {
  const automation::Decimal& value = number.decimal();
  return !value.isZero() && !value.negative();
}

/// A whole number as CStr(CDecN(n)) writes it: its digits, no separators.
/// The per-row checks write one into every statement.
std::string wholeText(int64_t number) { return std::to_string(number); }

/// A row number as the whole number written into a statement. Anything else
/// (a Date, a fraction, a Boolean, text that is not a number, Null, Empty)
/// raises 13 rather than reaching the statement as something else.
std::string wholeNumberText(const Variant& rowNumber) {
  switch (rowNumber.type()) {
    case automation::VarType::Integer:
    case automation::VarType::Long:
    case automation::VarType::Single:
    case automation::VarType::Double:
    case automation::VarType::Decimal:
    case automation::VarType::String: break;
    default: throw Error::typeMismatch();
  }
  const automation::Decimal number = automation::CDec(rowNumber);
  if (number.rounded(0) != number) throw Error::typeMismatch();
  return number.rounded(0).toString('.');
}

std::string trueFalse(bool value) { return value ? "True" : "False"; }

}  // namespace

void CLSWM_PLUGINREGDOCDAL::Initialize(const std::string& p_ConnectionString, const com::ObjectPtr& p_Connection,
                                       const com::ObjectPtr& p_vbrGlobal) {
  ado::ConnectionPtr connection;
  if (p_Connection) {
    connection = com::tryQuery<ado::Connection>(p_Connection);
    if (!connection) throw Error::typeMismatch();
  }
  std::shared_ptr<external::Cls_SrvLog> log;
  if (p_vbrGlobal) log = com::query<external::Cls_SrvLog>(p_vbrGlobal, "Cls_SrvLog");
  m_ConnectionString = p_ConnectionString;
  m_Connection = std::move(connection);
  m_Log = std::move(log);
}

void CLSWM_PLUGINREGDOCDAL::Terminate() {
  m_Connection.reset();
  m_Log.reset();
}

void CLSWM_PLUGINREGDOCDAL::writeLog(std::string_view level, std::string_view procedure, std::string_view message) {
  auto& line = m_LogLine;
  line.level.assign(level);
  line.className.assign(kClassName);
  line.procedure.assign(procedure);
  line.message.assign(message);
  com::deref(m_Log).WriteLog(line.level, line.className, line.procedure, line.message);
}

ado::Connection& CLSWM_PLUGINREGDOCDAL::conn() const { return com::deref(m_Connection); }

std::string CLSWM_PLUGINREGDOCDAL::RTrimN(const Variant& fvarValore) const { return automation::RTrimN(fvarValore); }

Variant CLSWM_PLUGINREGDOCDAL::CDecN(const Variant& fvarValore) const { return automation::CDecN(fvarValore); }

// --- company configuration ---

bool CLSWM_PLUGINREGDOCDAL::GetWMSCompanyConfiguration(int32_t p_CompanyCode, std::string& m_baseUrl,
                                                       std::string& m_utenteWS, std::string& m_passwordWS,
                                                       std::string& m_wmsEnvironment, Variant& m_xleEnvironment) {
  constexpr std::string_view kProc = "GetWMSCompanyConfiguration";
  writeLog("Trace", kProc, "GetWMSCompanyConfiguration start ...");
  bool result = false;
  auto rs = conn().execute(texts::companyConfiguration(p_CompanyCode), ado::adCmdText);
  if (!rs->bof() && !rs->eof()) {
    // Assigned to a Boolean, not tested by an If: a Null flag raises 94.
    result = automation::CBool(automation::eq(rs->value("WM00_FLGWMSATTIVO"), automation::typed(Variant(int32_t{1}))));
    if (result) {
      m_baseUrl = RTrimN(rs->value("WM00_WABASEURL"));
      m_utenteWS = RTrimN(rs->value("WM00_WAUTENTE"));
      m_passwordWS = DecryptPassword(Variant(RTrimN(rs->value("WM00_WAPASSWORD"))));
      m_wmsEnvironment = RTrimN(rs->value("WM00_WAAMBIENTE"));
      m_xleEnvironment = Variant(RTrimN(rs->value("WM00_XLEAMBIENTE")));
    }
  }
  writeLog("Debug", kProc, "GetWMSCompanyConfiguration: " + trueFalse(result));
  return result;
}

std::string CLSWM_PLUGINREGDOCDAL::DecryptPassword(const Variant& value) {
  std::string result;
  m_PasswordReading = PasswordReading::Missing;
  try {
    const std::string stored = RTrimN(value);
    if (stored.empty()) return result;
    auto component = com::CreateObject(external::kQrvCryptProgId);
    Variant args[] = {Variant(stored)};
    result = CStr(com::call(component, "XORDecryptGeneric", args));
    m_PasswordReading = result.empty()           ? PasswordReading::NotDeciphered
                        : isPrintableUtf8(result) ? PasswordReading::Usable
                                                  : PasswordReading::NotText;
  } catch (const std::exception&) {
    // The component could not be created or could not decipher: the
    // password is empty, and the send refuses to go on without one.
    m_PasswordReading = PasswordReading::NotDeciphered;
  }
  return result;
}

// --- document configuration ---

bool CLSWM_PLUGINREGDOCDAL::GetDocumentConfiguration(int32_t& f_CompanyCode, std::string& f_DocumentCode,
                                                     ado::RecordsetPtr& f_DocumentConfig,
                                                     std::optional<int32_t> ModalitaInvioDocumentoWMS) {
  int32_t mode = ModalitaInvioDocumentoWMS.value_or(koInvioAutomatico);
  return GetDocumentConfigurationByKind(f_CompanyCode, f_DocumentCode, f_DocumentConfig, mode, enDocGenerico);
}

bool CLSWM_PLUGINREGDOCDAL::GetDocumentConfigurationByKind(int32_t& f_CompanyCode, std::string& f_DocumentCode,
                                                           ado::RecordsetPtr& f_DocumentConfig,
                                                           int32_t& ModalitaInvioDocumentoWMS, int16_t IndTipodoc) {
  constexpr std::string_view kProc = "GetDocumentConfiguration";
  writeLog("Trace", kProc, "GetDocumentConfigurationv  start ...");
  auto rs = conn().execute(texts::documentConfiguration(f_CompanyCode, f_DocumentCode,
                                                        CStr(CDecN(Variant(ModalitaInvioDocumentoWMS))), IndTipodoc),
                           ado::adCmdText);
  const bool result = !rs->bof() && !rs->eof();
  f_DocumentConfig = result ? rs : nullptr;
  writeLog("Debug", kProc, "GetDocumentConfiguration: " + trueFalse(result));
  return result;
}

// --- picking orders ---

int32_t CLSWM_PLUGINREGDOCDAL::CreazioneOrdineDiPrelievo(int32_t f_CompanyCode, const std::string& f_Numreg,
                                                         const std::string& f_ProcessoWMS, int16_t ProgSend) {
  writeLog("Trace", "CreazioneOrdineDiPrelievo", "CreazioneOrdineDiPrelievo start ...");
  // The number as the ERP stores it, so that "0123" and 123 share one
  // sequence of send numbers and one form of master key.
  const std::string numreg = external::recordedRegistrationNumberText(Variant(f_Numreg));
  const std::string key = masterKey(Variant(numreg), f_CompanyCode, ProgSend);
  ado::RecordsetPtr inserted;
  try {
    inserted = conn().execute(
        texts::insertPickingOrder(f_CompanyCode, numreg, key, f_ProcessoWMS, CStr(CDecN(Variant(ProgSend)))),
        ado::adCmdText);
  } catch (const automation::Error& e) {
    // The database allows one order in state 0 or 1 per document: a second
    // send of it, while one runs or after one was cut short, stops here,
    // before the WMS hears of it.
    if (isSecondLiveOrder(e)) throw documentUnderWay(e, numreg);
    throw;
  }
  auto identity = com::deref(inserted).nextRecordset();
  return automation::CLng(com::deref(identity).value(size_t{0}));
}

void CLSWM_PLUGINREGDOCDAL::ImpostaStatoOrdineDiPrelievo(int32_t f_IDOrdine, int32_t f_Stato) {
  conn().execute(texts::updatePickingOrderState(f_IDOrdine, f_Stato), ado::adCmdText | ado::adExecuteNoRecords);
}

bool CLSWM_PLUGINREGDOCDAL::DocumentAlreadySendToWMS(int32_t f_CompanyCode, const std::string& f_Numreg) {
  writeLog("Trace", "DocumentAlreadySendToWMS", "DocumentAlreadySendToWMS start ...");
  auto rs = conn().execute(
      texts::countTransmitted(CStr(CDecN(Variant(f_CompanyCode))), CStr(CDecN(Variant(f_Numreg)))), ado::adCmdText);
  return positive(CDecN(rs->value(size_t{0})));
}

int16_t CLSWM_PLUGINREGDOCDAL::GetProgSend(int32_t f_CompanyCode, const std::string& f_Numreg) {
  writeLog("Trace", "GetProgSend", "GetProgSend start ...");
  auto rs = conn().execute(texts::nextProgSend(CStr(CDecN(Variant(f_CompanyCode))), CStr(CDecN(Variant(f_Numreg)))),
                           ado::adCmdUnspecified);
  return automation::CInt(CDecN(rs->value("PROG_SEND")));
}

// --- warehouse and movement checks ---
// --- lookups answered once per text within a scope ---

CLSWM_PLUGINREGDOCDAL::LookupScope::LookupScope(CLSWM_PLUGINREGDOCDAL& dal) : dal_(dal) {
  if (dal_.m_LookupScopes++ == 0) dal_.m_Lookups = std::make_unique<LookupAnswers>();
}

CLSWM_PLUGINREGDOCDAL::LookupScope::~LookupScope() {
  if (--dal_.m_LookupScopes == 0) dal_.m_Lookups.reset();
}

Variant CLSWM_PLUGINREGDOCDAL::lookupValue(const std::string& text) {
  if (!m_Lookups) return conn().lookupValue(text);
  if (auto known = m_Lookups->values.find(text); known != m_Lookups->values.end()) return known->second;
  Variant value = conn().lookupValue(text);
  m_Lookups->values.emplace(text, value);
  return value;
}

bool CLSWM_PLUGINREGDOCDAL::lookupFindsRow(const std::string& text) {
  if (!m_Lookups) return conn().lookupFindsRow(text);
  if (auto known = m_Lookups->rows.find(text); known != m_Lookups->rows.end()) return known->second;
  const bool found = conn().lookupFindsRow(text);
  m_Lookups->rows.emplace(text, found);
  return found;
}

// Run once per body row: each is one statement and a lookup of its first
// row, without a recordset (within a lookup scope, once per distinct text).

bool CLSWM_PLUGINREGDOCDAL::IsWarehouseWMS(int32_t p_CompanyCode, const std::string& m_WarehouseCode) {
  writeLog("Trace", "IsWarehouseWMS", "IsWarehouseWMS start ...");
  return positive(
      CDecN(lookupValue(texts::countWmsWarehouse(wholeText(p_CompanyCode), RTrimN(Variant(m_WarehouseCode))))));
}

bool CLSWM_PLUGINREGDOCDAL::IsMovementStock(int16_t p_causalmovement) {
  writeLog("Trace", "IsMovementStock", "IsMovementStock start ...");
  return positive(CDecN(lookupValue(texts::stockMovementRule(wholeText(p_causalmovement)))));
}

bool CLSWM_PLUGINREGDOCDAL::WarehouseCheck(int32_t p_CompanyCode, const ado::RecordsetPtr& f_rstdoctesta,
                                           const ado::RecordsetPtr& f_rstdoccorpo) {
  writeLog("Trace", "WarehouseCheck", "WarehouseCheck start ...");
  const LookupScope scope(*this);
  bool result = true;
  auto& header = com::deref(f_rstdoctesta);
  auto& body = com::deref(f_rstdoccorpo);
  header.moveFirst();
  const std::string headerWarehouse = RTrimN(header.value("DO11_CODDEP"));
  const std::string company = wholeText(p_CompanyCode);
  // An empty body has no row outside the WMS, and no first row to move to.
  if (!(body.bof() && body.eof())) body.moveFirst();
  // The text is the company's and the warehouse's: a warehouse already found
  // needs no text built for its other rows. (One not found ends the check.)
  std::unordered_set<std::string> found;
  std::optional<size_t> column;
  while (!body.eof() && result) {
    if (!column) column = body.field("DO30_CODDEP_MG58").index();
    std::string warehouse = RTrimN(body.cell(*column));
    if (warehouse.empty()) warehouse = headerWarehouse;
    if (!found.contains(warehouse)) {
      if (lookupFindsRow(texts::wmsWarehouseRows(company, warehouse)))
        found.insert(std::move(warehouse));
      else
        result = false;
    }
    body.moveNext();
  }
  writeLog("Debug", "WarehouseCheck", "WarehouseCheck: " + trueFalse(result));
  return result;
}

bool CLSWM_PLUGINREGDOCDAL::DocumentConfigurationWMSFailure(const ado::RecordsetPtr& rst_doccorpo,
                                                            const ado::RecordsetPtr& rst_doctestata) {
  writeLog("Trace", "DocumentConfigurationWMSFailure", "DocumentConfigurationWMSFailure start ...");
  const LookupScope scope(*this);
  // Our own clone: the caller's body keeps its position, filter and sort.
  auto body = com::deref(rst_doccorpo).clone(ado::adLockUnspecified);
  auto& header = com::deref(rst_doctestata);
  bool result = false;
  if (body->eof()) return false;
  body->moveFirst();
  while (!body->eof()) {
    const Variant company = CDecN(body->value("DO30_DITTA_CG18"));
    std::string warehouse = RTrimN(body->value("DO30_CODDEP_MG58"));
    if (warehouse.empty()) warehouse = RTrimN(header.value("DO11_CODDEP"));
    if (IsWarehouseWMS(automation::CLng(company), warehouse)) {
      Variant causal = CDecN(body->value("DO30_CAUSMAG_MG51"));
      if (causal.decimal().isZero()) causal = CDecN(header.value("DO11_CAUSMAG_MG51"));
      if (IsMovementStock(automation::CInt(causal))) {
        result = true;
        body->moveLast();
      }
    }
    body->moveNext();
  }
  return result;
}

// --- lookups ---

std::string CLSWM_PLUGINREGDOCDAL::GetLocationWMS(int32_t company, const std::string& numreg,
                                                  const Variant& rowNumberOrField) {
  const Variant rowNumber = automation::valueOf(rowNumberOrField);
  const std::string text = texts::locationOfRow(company, numreg, wholeNumberText(rowNumber));
  if (m_Lookups) {
    if (auto known = m_Lookups->values.find(text); known != m_Lookups->values.end()) return known->second.string();
  }
  std::string result;
  auto rs = conn().execute(text, ado::adCmdText);
  if (rs->recordCount() > 0) result = CStr(rs->value("PD1Q_UBICAZIONEWMS"));
  if (m_Lookups) m_Lookups->values.emplace(text, Variant(result));
  return result;
}

int32_t CLSWM_PLUGINREGDOCDAL::GetCustomerSupplierCode(int32_t& Company, int16_t& CustSuppType,
                                                       int32_t& CustSuppCode) {
  auto rs = conn().execute(texts::customerSupplierId(Company, CustSuppType, CustSuppCode), ado::adCmdText);
  if (rs->bof() || rs->eof()) return 0;
  return automation::CLng(rs->value(size_t{0}));
}

std::string CLSWM_PLUGINREGDOCDAL::GetDepartmentwhLo58(const std::string& /*fDO30_ID*/) const { return {}; }

}  // namespace kora::dal
