// The automatic send on header save and the send routine that the form's
// send command and the batch entry share.
#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "dal/picking_order_state.h"
#include "dal/send_number.h"
#include "external/host.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "plugin/transmission/process_texts.h"

namespace kora::plugin {

using automation::CDecN;
using automation::CStr;
using automation::eq;
using automation::truth;
using automation::typed;

namespace {

constexpr std::string_view kEndUpdate = "ICLSMG_REGDOCVERT_EndUpdateDocTestata";
/// Times a send takes a new number after losing it to a concurrent send.
/// Each loss means another send of the document stored its order, so the
/// loop always moves on; on a server, where sends of one document truly run
/// at once, a few losses in a row are ordinary, so the bound is generous.
constexpr int kSendNumberRetries = 100;

/// `value = number` as the platform's If reads it: the number is a typed
/// literal, and a Null takes the else branch.
bool equals(const Variant& value, int32_t number) { return truth(eq(value, typed(Variant(number)))); }

/// The document kind from the header's type, subtype and customer/supplier
/// indicator.
int32_t documentKind(const ado::Recordset& header) {
  if (equals(CDecN(header.value("DO11_TIPODOC")), 14)) {
    // The subtype is compared as stored: a Null matches neither value.
    const Variant subtype = header.value("DO11_STIPODOC");
    if (!equals(subtype, 2) && !equals(subtype, 3)) return dal::enDocGenerico;
    const Variant custSuppType = CDecN(header.value("DO11_TIPOCF_CG44"));
    // The code is read (and must convert) but a Decimal never equals empty
    // text, so it takes no part in the choice.
    CDecN(header.value("DO11_CLIFOR_CG44"));
    return equals(custSuppType, 1) ? dal::enDocLPCLPassivo : dal::enDocLPInterna;
  }
  if (equals(CDecN(header.value("DO11_TIPODOC")), 25))
    return equals(CDecN(header.value("DO11_STIPODOC")), 1) ? dal::endDocForCLav : dal::enDocGenerico;
  return dal::enDocGenerico;
}

}  // namespace

void CLSWM_PLUGINREGDOC::ICLSMG_REGDOCVERT_EndUpdateDocTestata() {
  writeLog("Trace", kEndUpdate, "ICLSMG_REGDOCVERT_EndUpdateDocTestata start ...");
  if (m_ModalitaInvio != dal::koInvioAutomatico) return;
  auto regDoc = com::query<external::RegDoc>(m_RegDoc, "RegDoc");
  if (regDoc->WmsSent() && m_BlockResend != 0) return;
  InvioDocumentoWMS();
}

void CLSWM_PLUGINREGDOC::InvioDocumentoWMS() {
  m_LastSend = {};
  auto regDoc = com::query<external::RegDoc>(m_RegDoc, "RegDoc");
  // Each step reads the header anew from the host, at its current record.
  // The recordset is held by the caller's expression: a host reached by
  // name hands out a new copy for each read.
  auto header = [&regDoc]() {
    ado::RecordsetPtr rs = regDoc->Header();
    com::deref(rs);
    return rs;
  };
  auto& dal = com::deref(m_DAL);

  m_IndTipodoc = documentKind(*header());

  int32_t company = m_CompanyCode;
  std::string documentCode = CStr(header()->value("DO11_DOCUM_MG36"));
  int32_t mode = m_ModalitaInvio;
  ado::RecordsetPtr config;
  if (!dal.GetDocumentConfigurationByKind(company, documentCode, config, mode, static_cast<int16_t>(m_IndTipodoc))) {
    m_LastSend.kind = SendOutcome::Kind::NotConfigured;
    return;
  }

  writeLog("Debug", "InvioDocumentoWMS", configuredProcessLine(*header(), *config));

  // The send works on copies: the host's recordsets keep their position,
  // filter and sort.
  auto headerCopy = header()->clone(ado::adLockUnspecified);
  auto bodyCopy = com::deref(regDoc->Body()).clone(ado::adLockUnspecified);
  if (!dal.WarehouseCheck(m_CompanyCode, headerCopy, bodyCopy)) {
    m_LastSend.kind = SendOutcome::Kind::WarehouseOutsideWms;
    return;
  }

  auto rows = com::deref(regDoc->Body()).clone(ado::adLockUnspecified);
  ado::RecordsetPtr details;
  if (auto hostDetails = regDoc->RowDetails()) details = hostDetails->clone(ado::adLockUnspecified);
  ado::RecordsetPtr lots;
  bool useLots = com::deref(regDoc->Settings()).LotsAndSerials();
  if (useLots) {
    auto hostLots = regDoc->RowLotsSerials();
    if (!hostLots) {
      useLots = false;
    } else {
      lots = hostLots->clone(ado::adLockUnspecified);
    }
  }
  rows->setFilter("DO30_INDTIPORIGA = 0");
  rows->setSort("DO30_PROGVISUASTA");

  const long count = rows->recordCount();
  writeLog("Debug", kEndUpdate, std::to_string(count) + " rows to send.");
  if (count <= 0) {
    m_LastSend.kind = SendOutcome::Kind::NoGoodsRows;
    return;
  }
  // Without a usable password the WMS can only refuse the login: no picking
  // order is written for a send that cannot succeed, and the reason is the
  // password's, not a refusal.
  if (m_passwordReading != dal::PasswordReading::Usable) {
    m_LastSend.kind = SendOutcome::Kind::NoPassword;
    m_LastSend.description = std::string(dal::passwordProblem(m_passwordReading));
    writeLog("Error", "InvioDocumentoWMS", m_LastSend.description + ": nothing sent");
    return;
  }

  const std::string numreg = CStr(header()->value("DO11_NUMREG_CO99"));
  int32_t orderId = 0;
  // Another send of the same document may take the same number between the
  // lookup and the insertion; the unique index refuses the second, which
  // takes the next number before anything is sent, so the master key stored
  // and the one sent always agree.
  for (int retry = 0;; ++retry) {
    m_ProgSend = automation::CInt(CDecN(Variant(dal.GetProgSend(m_CompanyCode, numreg))));
    try {
      orderId =
          dal.CreazioneOrdineDiPrelievo(m_CompanyCode, numreg, CStr(config->value("WM02_PROCESSOWMS")), m_ProgSend);
      break;
    } catch (const automation::Error& e) {
      if (dal::isDocumentUnderWay(e)) {
        // Nothing was written: the document's live order belongs to another
        // send, or to one cut short that must be settled first.
        m_LastSend.kind = SendOutcome::Kind::UnderWay;
        m_LastSend.errorNumber = e.number();
        m_LastSend.description = e.description();
        writeLog("Error", "InvioDocumentoWMS", e.description());
        throw;
      }
      if (!dal::isSendNumberTaken(e) || retry == kSendNumberRetries) throw;
      writeLog("Debug", "InvioDocumentoWMS",
               "Send number " + std::to_string(m_ProgSend) + " taken by another send of the document, retrying");
    }
  }
  m_LastSend.orderId = orderId;
  dal.ImpostaStatoOrdineDiPrelievo(orderId, dal::value(dal::PickingOrderState::UnderWay));

  const bool sent = TrasmissioneProcesso(config, rows, useLots, lots, details);
  m_LastSendResult = sent ? -1 : 0;
  dal.ImpostaStatoOrdineDiPrelievo(
      orderId, dal::value(sent ? dal::PickingOrderState::Transmitted : dal::PickingOrderState::Failed));
  if (sent) {
    m_LastSend = SendOutcome();
    m_LastSend.kind = SendOutcome::Kind::Sent;
    m_LastSend.orderId = orderId;
  } else {
    m_LastSend.kind = m_LastSend.wmsStep.empty() && m_LastSend.errorNumber != 0 ? SendOutcome::Kind::RunTimeError
                                                                                 : SendOutcome::Kind::WmsFailed;
  }
}

bool CLSWM_PLUGINREGDOC::SendDocumentToWMS() {
  // A call that transmits nothing answers False, not an earlier call's result.
  m_LastSendResult = 0;
  try {
    InvioDocumentoWMS();
  } catch (const automation::Error& e) {
    if (m_LastSend.kind == SendOutcome::Kind::None || m_LastSend.kind == SendOutcome::Kind::Sent) {
      m_LastSend.kind = SendOutcome::Kind::RunTimeError;
      m_LastSend.errorNumber = e.number();
      m_LastSend.description = e.description();
    }
    throw;
  }
  return m_LastSendResult != 0;
}

}  // namespace kora::plugin
