#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ado/connection.h"
#include "automation/variant.h"
#include "com/object.h"
#include "external/host.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "plugin/outcome_report.h"

namespace kora::batch {

using automation::Variant;

/// Outcome of a batch send (`Stato`).
enum EnStato : int32_t { StatoOK = 0, statoErroreInvioWms = 1, StatoErroreGenetico = 99 };

/// `DescStato` of a transmission the plug-in reports as failed.
inline constexpr std::string_view kErroreInvio = "Errore invio dati al Wms";

/// Sends one registered document to the WMS by its registration number, for
/// callers outside the document form: it builds a RegDoc of its own, loads
/// the document into it and lets a plug-in object of its own run the same
/// send as the form. Both objects are kept and reused across calls.
///
/// The caller fills the properties, calls InvioDocumentoWMSbatch and reads
/// the outcome from Stato and DescStato, which are written only on failure:
/// a caller can reset them and read them after a loop of sends. Nothing ever
/// raises out of the send, IsWmsEnabled, construction or destruction.
class CLSWM_REGDOCDADB : public com::Object, public plugin::OutcomeReport {
 public:
  static constexpr std::string_view kProgId = "KORA_PLUGINREGDOC.CLSWM_REGDOCDADB";

  CLSWM_REGDOCDADB() = default;
  /// Tears down the plug-in object and then the RegDoc, ignoring failures.
  ~CLSWM_REGDOCDADB() override;

  // --- public interface, in the class's order ---

  const std::string& NumReg() const { return m_NumReg; }
  void NumReg(std::string value) { m_NumReg = std::move(value); }

  /// 0 when no company is set.
  int32_t Ditta() const { return m_Ditta.value_or(0); }
  void Ditta(int32_t value) { m_Ditta = value; }
  /// Leaves the object without a company (a Null assigned by name).
  void clearDitta() { m_Ditta.reset(); }

  const ado::ConnectionPtr& Connessione() const { return m_Connessione; }
  void Connessione(ado::ConnectionPtr value) { m_Connessione = std::move(value); }

  const com::ObjectPtr& ActiveInterface() const { return m_ActiveInterface; }
  void ActiveInterface(com::ObjectPtr value) { m_ActiveInterface = std::move(value); }

  const std::string& CodiceDocumento() const { return m_CodiceDocumento; }
  void CodiceDocumento(std::string value) { m_CodiceDocumento = std::move(value); }

  EnStato Stato() const { return m_Stato; }
  void Stato(EnStato value) { m_Stato = value; }

  const std::string& DescStato() const { return m_DescStato; }
  void DescStato(std::string value) { m_DescStato = std::move(value); }

  /// Sends the document NumReg of company Ditta; always Empty. On failure
  /// Stato is 1 (the transmission failed) or 99 (anything else: bad input,
  /// the RegDoc's error, a company without the WMS, a run-time error) and
  /// DescStato says why; on success both are left as they were.
  Variant InvioDocumentoWMSbatch();
  /// How the plug-in's send of the last InvioDocumentoWMSbatch ended, for
  /// the component's own callers: None when the call stopped before the
  /// send (bad input, the RegDoc's error: Stato and DescStato say why),
  /// WmsInactive when the plug-in declined the company.
  const plugin::SendOutcome& lastSendOutcome() const override { return m_LastSend; }

  /// True when the WMS integration is active for Ditta on Connessione. The
  /// answer is kept for that company and connection; a failure answers False
  /// and is asked again next time.
  Variant IsWmsEnabled();

  // --- late-bound surface (batch_dispatch.cpp) ---
  Variant get(std::string_view member) override;
  void put(std::string_view member, const Variant& value) override;
  Variant call(std::string_view member, std::span<Variant> args) override;

 private:
  friend struct BatchInspector;

  /// What the RegDoc's settings and the cached IsWmsEnabled answer were
  /// taken for: a company on a connection, as the caller set them then.
  struct Context {
    int32_t company = 0;
    std::weak_ptr<com::Object> connection;
    std::string connectionString;
    std::weak_ptr<com::Object> activeInterface;
  };

  void send();
  /// Checks the properties a send needs; the reason when one is unusable.
  std::optional<std::string> badInput() const;
  /// Creates the RegDoc on first use and sets its settings whenever the
  /// company, connection or active interface changed since they were set.
  void configureRegDoc();
  /// Prepares the document type; False (Stato already written) on a RegDoc
  /// error.
  bool prepareDocumentType(external::RegDocSettings& settings);
  /// Loads NumReg; False (Stato already written) when it could not be loaded.
  bool loadDocument();
  void fail(EnStato stato, std::string description);

  Context currentContext() const;
  /// Same company, connection and connection string as now.
  bool sameSource(const Context& a) const;
  /// The same source and the same active interface.
  bool sameContext(const Context& a) const;

  std::string m_NumReg;
  std::optional<int32_t> m_Ditta;
  ado::ConnectionPtr m_Connessione;
  com::ObjectPtr m_ActiveInterface;
  std::string m_CodiceDocumento;
  EnStato m_Stato = StatoOK;
  std::string m_DescStato;
  plugin::SendOutcome m_LastSend;

  /// IsWmsEnabled's answer and what it was asked for; empty until asked.
  std::optional<std::pair<Context, bool>> m_IsWmsEnabled;
  std::string m_LastDocumentCode;
  std::shared_ptr<plugin::CLSWM_PLUGINREGDOC> m_PlugIn;
  external::RegDocPtr m_RegDoc;
  /// What the RegDoc's settings were last set for; empty until they were.
  std::optional<Context> m_SettingsContext;
  /// The RegDoc is not prepared for m_LastDocumentCode any more: its
  /// settings changed, or a preparation failed after releasing it.
  bool m_PrepareRequired = false;
};

}  // namespace kora::batch
