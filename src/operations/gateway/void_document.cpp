#include "gateway/void_document.h"

#include "com/registry.h"
#include "store/documents.h"
#include "external/message_box.h"
#include "host/active_interface.h"
#include "host/document_form.h"
#include "host/reg_doc.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"

namespace kora::cli {

namespace {

using VoidOutcome = plugin::CLSWM_PLUGINREGDOC::VoidOutcome;


// The document's transmitted picking order, the one the host reports to the
// plug-in (the latest in state 2 or 5).
std::optional<PickingOrder> transmittedOrder(ado::Connection& reader, int32_t company, int64_t numreg) {
  std::optional<PickingOrder> found;
  for (auto& order : listOrders(reader, OrderFilter::document(company, numreg)))
    if (order.state == 2 || order.state == 5) found = order;
  return found;
}

// The first line the component logged at Error, to say why the WMS could not be asked.
std::string firstError(ComponentRuntime& runtime) {
  for (const auto& line : runtime.takeLines())
    if (line.level == "Error") return " (" + line.message + ")";
  return {};
}

}  // namespace

PickingOrder orderToVoid(ComponentSession& session, int32_t company, int64_t numreg) {
  if (!findDocument(*session.reader, company, numreg))
    throw failure("company " + std::to_string(company) + " has no document with registration number " +
                  std::to_string(numreg) + ": check --company and --numreg");
  auto order = transmittedOrder(*session.reader, company, numreg);
  if (!order)
    throw failure("document " + std::to_string(numreg) + " has no transmitted picking order (state 2 or 5): there is "
                  "nothing to void ('kora-wms orders --numreg " + std::to_string(numreg) + "' shows its orders)");
  return *order;
}

VoidResult voidDocument(ComponentSession& session, int32_t company, int64_t numreg, bool yes) {
  const std::string doc = "document " + std::to_string(numreg);
  std::optional<PickingOrder> order = orderToVoid(session, company, numreg);
  auto found = findDocument(*session.reader, company, numreg);

  // The host's side: its active interface, its RegDoc with the document.
  auto activeInterface = std::make_shared<host::ActiveInterface>();
  activeInterface->setCompanyCode(company);
  auto regDoc = std::make_shared<host::RegDoc>();
  auto& settings = *regDoc->settings();
  settings.Connection(session.erp);
  settings.ActiveInterface(activeInterface);
  settings.ConnectionString(session.erp->connectionString());
  settings.Company(company);
  settings.DocumentCode(found->documentCode);
  settings.LotsAndSerials(true);
  regDoc->LoadDocument("DO11_NUMREG_CO99 = " + std::to_string(numreg));
  if (regDoc->HasError()) throw failure("the host cannot load " + doc + ": " + regDoc->ErrorText());

  auto plugin = com::query<plugin::CLSWM_PLUGINREGDOC>(com::CreateObject(plugin::CLSWM_PLUGINREGDOC::kProgId), "CLSWM_PLUGINREGDOC");
  com::ObjectPtr connection = session.erp, regDocObject = regDoc, active = activeInterface;
  com::ObjectPtr currentCompany = activeInterface->EnvironmentObject()->CurrentCompanyObject();
  if (!plugin->ICLSMG_REGDOCVERT_Initialize(automation::Variant(session.erp->connectionString()), connection,
                                            regDocObject, active, currentCompany, 0))
    throw failure("the WMS integration is not active for company " + std::to_string(company) + ": nothing voided");

  auto form = std::make_shared<host::DocumentForm>();
  if (yes) form->log()->setWarningReply(external::vbYes);
  com::ObjectPtr formObject = form, menu;
  std::string key = "AnnullaWMS", caption = "Annulla WMS";
  session.runtime.takeLines();
  plugin->ICLSMG_REGDOCVERT2_OpenForm(formObject, 0);
  plugin->ICLSMG_REGDOCVERT2_FunzGenMenuItemClick(formObject, 0, menu, automation::Variant(), key, caption);
  const VoidOutcome outcome = plugin->lastVoidOutcome();
  const std::string why = firstError(session.runtime);
  plugin->ICLSMG_REGDOCVERT_Terminate();

  VoidResult result;
  const std::string process = " (master key " + order->masterKey + ")";
  switch (outcome) {
    case VoidOutcome::Voided:
      result.code = ExitCode::Ok;
      for (auto& o : listOrders(*session.reader, OrderFilter::document(company, numreg)))
        if (o.id == order->id) order = o;
      result.text = doc + " voided" + process + ": picking order " + std::to_string(order->id) + " is in state " +
                    std::to_string(order->state) + " (" + std::string(stateName(order->state)) + ")";
      break;
    case VoidOutcome::NotVoidable:
      result.code = ExitCode::WmsFailed;
      result.text = "the WMS does not let the process of " + doc + process +
                    " be voided (already picked, already voided, or unknown to it): nothing changed";
      break;
    case VoidOutcome::Declined:
      result.code = ExitCode::Failed;
      result.text = "void of " + doc + " declined: nothing changed";
      break;
    case VoidOutcome::NotVoided:
      result.code = ExitCode::WmsFailed;
      result.text = "the WMS still offers to void the process of " + doc + process +
                    " after the void request: nothing changed; try again";
      break;
    case VoidOutcome::CouldNotAsk:
      result.code = ExitCode::WmsFailed;
      result.text = "the WMS could not be asked about the process of " + doc + process + why +
                    ": nothing changed; check that the WMS at the company's WM00_WABASEURL is reachable, then try again";
      break;
    case VoidOutcome::None:
      result.code = ExitCode::Failed;
      result.text = "the void command of " + doc + " did not run: nothing changed";
      break;
  }
  result.order = order;
  return result;
}

}  // namespace kora::cli
