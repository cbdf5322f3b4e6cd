/*
 * Voids a document's WMS process by driving the host and plug-in objects over COM as the document
 * form does, then turns the plug-in's last void outcome into an exit code and one operator line.
 * Lookups go through `reader`, while the RegDoc and the plug-in are given `erp`. The plug-in is
 * initialised, its form opened, the void item clicked and the plug-in terminated, in that order.
 * The component's log lines are taken before the click, so an error cited for CouldNotAsk belongs
 * to this void.
 */
#include "gateway/void_document.h"

#include "automation/conversions.h"
#include "com/registry.h"
#include "dal/picking_order_state.h"
#include "external/host.h"
#include "external/message_box.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "plugin/outcome_report.h"
#include "store/documents.h"

namespace kora::cli {

namespace {

using automation::Variant;
using plugin::VoidOutcome;

// The document's transmitted picking order, the one the host reports to the
// plug-in (the latest in state 2 or 5).
std::optional<PickingOrder> transmittedOrder(ado::Connection& reader, int32_t company, int64_t numreg) {
  // The last order in listOrders' order that counts as sent wins. None gives an empty result.
  std::optional<PickingOrder> found;
  for (auto& order : listOrders(reader, OrderFilter::document(company, numreg)))
    if (dal::countsAsSent(order.state)) found = order;
  return found;
}

// The first line the component logged at Error, to say why the WMS could not be asked.
std::string firstError(ComponentRuntime& runtime) {
  // Returns an empty string when no line is at Error, so the message gets nothing appended.
  for (const auto& line : runtime.takeLines())
    if (line.level == "Error") return " (" + line.message + ")";
  return {};
}

}  // namespace

PickingOrder orderToVoid(ComponentSession& session, int32_t company, int64_t numreg) {
  // Both refusals throw before any COM object is made.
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
  // Throws for an unknown document or one with nothing transmitted, so nothing below runs in those
  // cases.
  std::optional<PickingOrder> order = orderToVoid(session, company, numreg);
  // Looked up again for its document code. orderToVoid has already refused a missing document.
  auto found = findDocument(*session.reader, company, numreg);

  // The host's side, created by ProgID as the ERP would have it: its active
  // interface and its RegDoc with the document.
  auto activeInterface = com::CreateObject(external::kActiveInterfaceProgId);
  com::put(activeInterface, "CompanyCode", Variant(company));
  com::ObjectPtr regDocObject = com::CreateObject(external::kRegDocProgId);
  auto regDoc = com::query<external::RegDoc>(regDocObject, "RegDoc");
  auto settings = regDoc->Settings();
  // The host works on `erp`, the connection a trace watches.
  settings->Connection(session.erp);
  settings->ActiveInterface(activeInterface);
  settings->ConnectionString(session.erp->connectionString());
  settings->Company(company);
  settings->DocumentCode(found->documentCode);
  settings->LotsAndSerials(true);
  // The document is loaded by a filter on its registration number. A load error stops the void
  // before the plug-in is created.
  regDoc->LoadDocument("DO11_NUMREG_CO99 = " + std::to_string(numreg));
  if (regDoc->HasError()) throw failure("the host cannot load " + doc + ": " + regDoc->ErrorText());

  // The plug-in, called by name through its host interfaces.
  auto plugin = com::CreateObject(plugin::CLSWM_PLUGINREGDOC::kProgId);
  std::vector<Variant> init{Variant(session.erp->connectionString()), Variant(com::ObjectPtr(session.erp)),
                            Variant(regDocObject), Variant(activeInterface),
                            Variant(external::currentCompanyOf(activeInterface)), Variant(int16_t{0})};
  // A false answer from Initialize is reported as an inactive integration, and nothing further is
  // called.
  if (!automation::truth(com::call(plugin, "ICLSMG_REGDOCVERT_Initialize", init)))
    throw failure("the WMS integration is not active for company " + std::to_string(company) + ": nothing voided");

  auto form = com::CreateObject(external::kDocumentFormProgId);
  // With `yes`, the form's logging object answers the plug-in's question with Yes before it is
  // asked.
  if (yes) com::put(com::objectOf(com::get(form, external::hostname::Cls_SrvLog)), "WarningReply", Variant(external::vbYes));
  // Discards earlier lines so firstError sees only what this void logs.
  session.runtime.takeLines();
  std::vector<Variant> open{Variant(form), Variant(int16_t{0})};
  com::call(plugin, "ICLSMG_REGDOCVERT2_OpenForm", open);
  std::vector<Variant> click{Variant(form), Variant(int16_t{0}), Variant(com::ObjectPtr()), Variant(),
                             Variant(std::string("AnnullaWMS")), Variant(std::string("Annulla WMS"))};
  com::call(plugin, "ICLSMG_REGDOCVERT2_FunzGenMenuItemClick", click);
  // The outcome and the error line are read before Terminate.
  const VoidOutcome outcome = com::query<plugin::OutcomeReport>(plugin, plugin::OutcomeReport::kName)->lastVoidOutcome();
  const std::string why = firstError(session.runtime);
  std::vector<Variant> none;
  com::call(plugin, "ICLSMG_REGDOCVERT_Terminate", none);

  VoidResult result;
  const std::string process = " (master key " + order->masterKey + ")";
  switch (outcome) {
    case VoidOutcome::Voided:
      result.code = ExitCode::Ok;
      // Reads the order again so the line shows its new state. If the order is no longer listed,
      // the copy from before the void is kept.
      for (auto& o : listOrders(*session.reader, OrderFilter::document(company, numreg)))
        if (o.id == order->id) order = o;
      result.text = doc + " voided" + process + ": picking order " + std::to_string(order->id) + " is in state " +
                    std::to_string(order->state) + " (" + std::string(stateName(order->state)) + ")";
      break;
    case VoidOutcome::NotVoidable:
      // Answers from the WMS, and not reaching it, give WmsFailed. A refusal on this side gives
      // Failed.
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
