// The document form's WMS commands: when the form opens, and the "InvioWMS"
// and "AnnullaWMS" items of its general-functions menu.
#include <array>

#include "automation/conversions.h"
#include "dal/picking_order_state.h"
#include "external/host.h"
#include "external/message_box.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "plugin/host_access.h"

namespace kora::plugin {

namespace {

namespace hostname = external::hostname;

constexpr std::string_view kSendKey = "InvioWMS";
constexpr std::string_view kVoidKey = "AnnullaWMS";
constexpr int32_t kNotice = external::vbExclamation + external::vbOKOnly;  // 48
// Yes and No, No the default. 324 is the number hosts expect; its icon bits
// make it vbInformation (64), not vbQuestion (32).
constexpr int32_t kQuestion = 324;

void setMenuItemEnabled(const com::ObjectPtr& form, std::string_view key, bool enabled) {
  const com::ObjectPtr menu = com::objectOf(com::get(form, hostname::FUNZ_GEN));
  std::array<Variant, 2> args{Variant(key), Variant(enabled)};
  com::call(menu, hostname::SetMenuItemEnabled, args);
}

/// The form's own logging object, which shows the messages; Nothing leaves
/// them to the message box.
com::ObjectPtr formLog(const com::ObjectPtr& form) {
  const Variant log = com::get(form, hostname::Cls_SrvLog);
  return log.isObject() ? log.object() : com::objectOf(log);
}

struct PickingOrder {
  int16_t state = 0;
  std::string masterKey;
  int32_t id = 0;
};

/// The picking order that the host reports for the document in the form.
PickingOrder reportedPickingOrder(external::RegDoc& regDoc) {
  const std::string numreg = automation::CStr(com::deref(regDoc.Header()).value("DO11_NUMREG_CO99"));
  PickingOrder order;
  int32_t reserved = 0;
  com::deref(regDoc.Settings()).GetPickingOrder(numreg, order.state, reserved, order.masterKey, order.id);
  return order;
}

}  // namespace

void CLSWM_PLUGINREGDOC::ICLSMG_REGDOCVERT2_OpenForm(com::ObjectPtr& fclsForm, int16_t /*fintTipoForm*/) {
  if (regDocOf(m_RegDoc, "WmsSent")->WmsSent()) setMenuItemEnabled(fclsForm, kSendKey, false);
}

void CLSWM_PLUGINREGDOC::ICLSMG_REGDOCVERT2_FunzGenMenuItemClick(com::ObjectPtr& fclsForm, int16_t /*fintTipoForm*/,
                                                                 com::ObjectPtr& /*fclsButtonMenu*/,
                                                                 const Variant& /*fintIndex*/, std::string& fstrKey,
                                                                 std::string& /*fstrCaption*/) {
  if (fstrKey == kSendKey) {
    sendCommand(fclsForm);
  } else if (fstrKey == kVoidKey) {
    voidCommand(fclsForm);
  }
}

void CLSWM_PLUGINREGDOC::sendCommand(const com::ObjectPtr& form) {
  auto regDoc = regDocOf(m_RegDoc, "WmsSent");
  if (regDoc->WmsSent() && m_BlockResend != 0) return;

  // Sent on demand whatever the document type's send mode. The notice
  // reports this command's own transmission: a document sent earlier still
  // counts as sent after a resend that failed.
  const bool transmitted = SendDocumentToWMS();
  if (regDoc->WmsSent()) {
    if (transmitted) com::deref(m_DAL).VisualizzaWarning(formLog(form), "", "Processo WMS inviato!", kNotice);
    setMenuItemEnabled(form, kSendKey, false);
  }

  const PickingOrder order = reportedPickingOrder(*regDoc);
  const bool voidBlocked = regDoc->VoidBlocked();
  setMenuItemEnabled(form, kVoidKey, dal::countsAsSent(order.state) && !voidBlocked);
}

void CLSWM_PLUGINREGDOC::voidCommand(const com::ObjectPtr& form) {
  m_LastVoidOutcome = VoidOutcome::None;
  auto regDoc = regDocOf(m_RegDoc, "Header");
  const PickingOrder order = reportedPickingOrder(*regDoc);

  const Voidability before = checkVoidability(order.masterKey);
  if (before != Voidability::Voidable) {
    m_LastVoidOutcome = before == Voidability::NotVoidable ? VoidOutcome::NotVoidable : VoidOutcome::CouldNotAsk;
    com::deref(m_DAL).VisualizzaWarning(formLog(form), "", "Il processo WMS non può essere annullato!", kNotice);
    return;
  }
  if (com::deref(m_DAL).VisualizzaWarning(formLog(form), "", "Annullare il processo WMS ?", kQuestion) !=
      external::vbYes) {
    m_LastVoidOutcome = VoidOutcome::Declined;
    return;
  }

  // The WMS's answer after the request is the judge, not the request's own
  // result. Only a WMS that was reached and no longer offers the void counts
  // as voided: when it cannot be asked, the process may still be live there,
  // and marking the order voided would let a resend open a second process.
  AnnullamentoProcesso(order.masterKey);
  switch (checkVoidability(order.masterKey)) {
    case Voidability::Voidable: m_LastVoidOutcome = VoidOutcome::NotVoided; return;
    case Voidability::CouldNotAsk: m_LastVoidOutcome = VoidOutcome::CouldNotAsk; return;
    case Voidability::NotVoidable: break;
  }
  com::deref(m_DAL).ImpostaStatoOrdineDiPrelievo(order.id, dal::value(dal::PickingOrderState::Voided));
  m_LastVoidOutcome = VoidOutcome::Voided;
  setMenuItemEnabled(form, kSendKey, true);
  setMenuItemEnabled(form, kVoidKey, false);
}

}  // namespace kora::plugin
