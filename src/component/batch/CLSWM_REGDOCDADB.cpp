#include "batch/CLSWM_REGDOCDADB.h"

#include <exception>

#include "automation/conversions.h"
#include "com/registry.h"

namespace kora::batch {

using automation::CLng;
using automation::RTrim;

namespace {

constexpr std::string_view kNumRegFilter = "DO11_NUMREG_CO99 = ";
// p_IndPlugInStd: the batch initialises the plug-in as a standard one.
constexpr int16_t kIndPlugInStd = 1;

std::string companyText(int32_t company) { return std::to_string(company); }

/// Runs one step of the tear-down; a failing step does not stop the next.
template <class F>
void ignoringErrors(F&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

CLSWM_REGDOCDADB::~CLSWM_REGDOCDADB() {
  if (m_PlugIn) {
    ignoringErrors([&] { m_PlugIn->RegDocObject(nullptr); });
    m_PlugIn.reset();
  }
  if (m_RegDoc) {
    ignoringErrors([&] { m_RegDoc->Release(); });
    ignoringErrors([&] { com::deref(m_RegDoc->Settings()).Connection(nullptr); });
    ignoringErrors([&] { com::deref(m_RegDoc->Settings()).ActiveInterface(nullptr); });
    ignoringErrors([&] { m_RegDoc->Settings(nullptr); });
    m_RegDoc.reset();
  }
}

Variant CLSWM_REGDOCDADB::InvioDocumentoWMSbatch() {
  m_LastSend = {};
  try {
    send();
  } catch (const automation::Error& e) {
    fail(StatoErroreGenetico, e.description());
  } catch (const std::exception& e) {
    fail(StatoErroreGenetico, e.what());
  } catch (...) {
    fail(StatoErroreGenetico, "Errore imprevisto durante l'invio");
  }
  return {};
}

void CLSWM_REGDOCDADB::fail(EnStato stato, std::string description) {
  m_Stato = stato;
  m_DescStato = std::move(description);
}

std::optional<std::string> CLSWM_REGDOCDADB::badInput() const {
  if (RTrim(m_NumReg).empty()) return "NumReg non impostato";
  if (!m_Connessione) return "Connessione non impostata";
  if (m_Connessione->state() != ado::ObjectState::Open) return "Connessione chiusa";
  if (!m_ActiveInterface) return "ActiveInterface non impostato";
  if (!m_Ditta) return "Ditta non impostata";
  // The RegDoc and the plug-in work in the active interface's company: a
  // document of another company would be loaded in one and recorded in the
  // other.
  const int32_t current =
      CLng(com::get(external::currentCompanyOf(m_ActiveInterface), external::hostname::CompanyCode));
  if (current != *m_Ditta)
    return "Ditta " + companyText(*m_Ditta) + " diversa dalla ditta corrente " + companyText(current);
  return std::nullopt;
}

void CLSWM_REGDOCDADB::send() {
  if (auto reason = badInput()) return fail(StatoErroreGenetico, std::move(*reason));

  configureRegDoc();
  // Held for the whole call: a host reached by name hands out a new object
  // for each read of its settings.
  const external::RegDocSettingsPtr heldSettings = m_RegDoc->Settings();
  external::RegDocSettings& settings = com::deref(heldSettings);
  if ((m_CodiceDocumento != m_LastDocumentCode || m_PrepareRequired) && !prepareDocumentType(settings)) return;
  if (!loadDocument()) return;
  m_RegDoc->OptionA(false);
  m_RegDoc->OptionB(false);
  m_RegDoc->OptionC(false);

  if (!m_PlugIn) m_PlugIn = std::make_shared<plugin::CLSWM_PLUGINREGDOC>();
  m_PlugIn->RegDocObject(nullptr);
  m_PlugIn->RegDocObject(m_RegDoc);

  const Variant connectionString(m_Connessione->connectionString());
  com::ObjectPtr currentCompany = external::currentCompanyOf(m_ActiveInterface);
  com::ObjectPtr connection = m_Connessione, regDoc = m_RegDoc, activeInterface = m_ActiveInterface;
  const bool initialized =
      m_PlugIn->InitializePlugIn(connectionString, connection, regDoc, activeInterface, currentCompany, kIndPlugInStd);
  m_Connessione = connection ? com::query<ado::Connection>(connection, "Connection") : nullptr;
  m_RegDoc = regDoc ? com::query<external::RegDoc>(regDoc, "RegDoc") : nullptr;
  m_ActiveInterface = std::move(activeInterface);
  // A declined initialisation leaves the plug-in with the settings of the
  // company it last worked for, or none: sending would mix them up.
  if (!initialized) {
    m_LastSend.kind = plugin::SendOutcome::Kind::WmsInactive;
    return fail(StatoErroreGenetico, "Integrazione WMS non attiva o non configurata per la ditta " +
                                         companyText(*m_Ditta) + ": documento non inviato");
  }

  bool sent = false;
  try {
    sent = m_PlugIn->SendDocumentToWMS();
  } catch (...) {
    m_LastSend = m_PlugIn->lastSendOutcome();
    throw;
  }
  m_LastSend = m_PlugIn->lastSendOutcome();
  if (!sent) fail(statoErroreInvioWms, std::string(kErroreInvio));
}

void CLSWM_REGDOCDADB::configureRegDoc() {
  if (!m_RegDoc) {
    m_RegDoc = com::query<external::RegDoc>(com::CreateObject(external::kRegDocProgId), "RegDoc");
  } else if (m_SettingsContext && sameContext(*m_SettingsContext)) {
    return;
  }
  // Settings taken for another company or connection: a document type
  // prepared for the old ones must be prepared again, whatever its code.
  // Without one (an empty code from the start) there is nothing to redo.
  if (m_SettingsContext && !m_LastDocumentCode.empty()) m_PrepareRequired = true;
  m_SettingsContext.reset();

  const external::RegDocSettingsPtr heldSettings = m_RegDoc->Settings();
  external::RegDocSettings& settings = com::deref(heldSettings);
  settings.Connection(m_Connessione);
  settings.ActiveInterface(m_ActiveInterface);
  settings.SettingE(false);
  settings.SettingF(true);
  settings.ConnectionString(m_Connessione->connectionString());
  settings.Company(*m_Ditta);
  m_SettingsContext = currentContext();
}

bool CLSWM_REGDOCDADB::prepareDocumentType(external::RegDocSettings& settings) {
  // From the release on, the RegDoc is prepared for no code until Prepare
  // succeeds: a failure here must not let a later call with the previous
  // code skip the preparation.
  m_PrepareRequired = true;
  m_RegDoc->Release();
  settings.DocumentCode(m_CodiceDocumento);
  settings.SettingA(false);
  settings.SettingB(true);
  settings.SettingC(true);
  settings.SettingD(true);
  // With it the plug-in sends the rows' lots and serial numbers.
  settings.LotsAndSerials(true);
  m_RegDoc->Prepare();
  if (m_RegDoc->HasError()) {
    std::string text = m_RegDoc->ErrorText();
    fail(StatoErroreGenetico,
         text.empty() ? "Preparazione del documento " + m_CodiceDocumento + " non riuscita" : std::move(text));
    return false;
  }
  m_LastDocumentCode = m_CodiceDocumento;
  m_PrepareRequired = false;
  return true;
}

bool CLSWM_REGDOCDADB::loadDocument() {
  m_RegDoc->ClearDocument();
  m_RegDoc->LoadDocument(std::string(kNumRegFilter) + m_NumReg);
  const std::string notFound =
      "Documento " + m_NumReg + " della ditta " + companyText(*m_Ditta) + " non trovato";
  if (m_RegDoc->HasError()) {
    std::string text = m_RegDoc->ErrorText();
    fail(StatoErroreGenetico, text.empty() ? notFound : std::move(text));
    return false;
  }
  // A load that finds nothing leaves an empty header: the send would fail
  // on it with a record error that does not say which document was missing.
  ado::RecordsetPtr header = m_RegDoc->Header();
  if (!header || header->state() != ado::ObjectState::Open || header->bof() || header->eof()) {
    fail(StatoErroreGenetico, notFound);
    return false;
  }
  return true;
}

CLSWM_REGDOCDADB::Context CLSWM_REGDOCDADB::currentContext() const {
  return {m_Ditta.value_or(0), m_Connessione, m_Connessione ? m_Connessione->connectionString() : std::string(),
          m_ActiveInterface};
}

bool CLSWM_REGDOCDADB::sameSource(const Context& a) const {
  return m_Ditta && m_Connessione && a.company == *m_Ditta && a.connection.lock() == m_Connessione &&
         a.connectionString == m_Connessione->connectionString();
}

bool CLSWM_REGDOCDADB::sameContext(const Context& a) const {
  return sameSource(a) && a.activeInterface.lock() == m_ActiveInterface;
}

}  // namespace kora::batch
