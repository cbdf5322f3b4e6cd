#include "gateway/batch_sender.h"

#include "store/attempt_history.h"
#include "store/connection_loss.h"

#include "automation/conversions.h"
#include "batch/CLSWM_REGDOCDADB.h"
#include "dal/picking_order_state.h"
#include "com/registry.h"
#include "external/host.h"
#include "gateway/link_failure.h"
#include "plugin/outcome_report.h"

namespace kora::cli {

using automation::Variant;

namespace {

constexpr int32_t value(batch::EnStato stato) { return static_cast<int32_t>(stato); }

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + (i.empty() ? std::string("(none)") : i);
  return out;
}

std::string reasonCodeOf(plugin::SendOutcome::Kind kind) {
  using Kind = plugin::SendOutcome::Kind;
  switch (kind) {
    case Kind::NotConfigured: return std::string(reason::kNotConfigured);
    case Kind::WarehouseOutsideWms: return std::string(reason::kWarehouseOutsideWms);
    case Kind::NoGoodsRows: return std::string(reason::kNoGoodsRows);
    case Kind::WmsInactive: return std::string(reason::kWmsInactive);
    case Kind::NoPassword: return std::string(reason::kNoPassword);
    case Kind::UnderWay: return std::string(reason::kUnderWay);
    case Kind::RunTimeError: return std::string(reason::kError);
    default: return {};
  }
}

std::string_view failureCode(LinkVerdict verdict) {
  switch (verdict) {
    case LinkVerdict::Down: return reason::kLinkDown;
    case LinkVerdict::CredentialsRefused: return reason::kCredentialsRefused;
    default: return reason::kWmsRefused;
  }
}

}  // namespace

BatchSender::BatchSender(ComponentRuntime& runtime, ado::ConnectionPtr erp, ado::Connection& reader, int32_t company)
    : runtime_(runtime), reader_(reader), company_(company) {
  auto activeInterface = com::CreateObject(external::kActiveInterfaceProgId);
  com::put(activeInterface, "CompanyCode", Variant(company));
  batch_ = com::CreateObject(batch::CLSWM_REGDOCDADB::kProgId);
  com::put(batch_, "Ditta", Variant(company));
  com::put(batch_, "Connessione", Variant(com::ObjectPtr(std::move(erp))));
  com::put(batch_, "ActiveInterface", Variant(activeInterface));
}

bool BatchSender::wmsEnabled() { return automation::truth(com::get(batch_, "IsWmsEnabled")); }

SendOutcome BatchSender::send(const DocumentRef& document) {
  com::put(batch_, "NumReg", Variant(std::to_string(document.numreg)));
  com::put(batch_, "CodiceDocumento", Variant(document.documentCode));
  com::put(batch_, "Stato", Variant(value(batch::StatoOK)));
  com::put(batch_, "DescStato", Variant(std::string()));
  com::call(batch_, "InvioDocumentoWMSbatch");
  const std::string descStato = automation::CStr(com::get(batch_, "DescStato"));
  const plugin::SendOutcome& sent = com::query<plugin::OutcomeReport>(batch_, plugin::OutcomeReport::kName)->lastSendOutcome();
  runtime_.takeLines();
  // A lost connection is the database's outage, not the document's: it
  // goes on as the error it was, whatever the component made of it.
  if (sent.kind == plugin::SendOutcome::Kind::RunTimeError) {
    automation::Error error(sent.errorNumber, sent.description);
    if (isConnectionLoss(error)) throw error;
  }

  SendOutcome outcome;
  outcome.component = sent;
  outcome.reasonCode = reasonCodeOf(sent.kind);
  if (sent.orderId) {
    auto written = listOrders(reader_, OrderFilter::byId(*sent.orderId));
    if (!written.empty()) outcome.order = written.front();
  }
  if (!outcome.order) {
    outcome.kind = SendOutcome::Kind::Skipped;
    outcome.code = ExitCode::Failed;
    outcome.underWay = sent.kind == plugin::SendOutcome::Kind::UnderWay;
    outcome.reason = whyNothingWasSent(document, sent, descStato);
    return outcome;
  }
  if (outcome.order->state == dal::value(dal::PickingOrderState::Transmitted)) {
    outcome.reasonCode.clear();
    outcome.kind = SendOutcome::Kind::Sent;
    outcome.code = ExitCode::Ok;
    return outcome;
  }
  outcome.kind = SendOutcome::Kind::Failed;
  if (sent.kind == plugin::SendOutcome::Kind::WmsFailed) {
    outcome.code = ExitCode::WmsFailed;
    outcome.reasonCode = std::string(failureCode(classifyLink(sent)));
    outcome.reason = "the WMS refused or failed: KORA_WMSWS " + sent.wmsStep + " failed (" + sent.description + ")";
    return outcome;
  }
  outcome.code = ExitCode::Failed;
  outcome.reasonCode = std::string(reason::kStoppedInState);
  outcome.reason = "the send stopped with its picking order in state " + std::to_string(outcome.order->state) +
                   (descStato.empty() ? std::string() : ": " + descStato) +
                   "; it may have reached the WMS: check the WMS before sending it again";
  return outcome;
}

std::string BatchSender::whyNothingWasSent(const DocumentRef& document, const plugin::SendOutcome& outcome,
                                           const std::string& descStato) {
  using Kind = plugin::SendOutcome::Kind;
  switch (outcome.kind) {
    case Kind::NotConfigured:
      return "its document type '" + document.documentCode +
             "' is not configured for the WMS for its send mode and document kind (WM02_LISTEWMS)";
    case Kind::WarehouseOutsideWms: {
      auto outside = warehousesOutsideWms(reader_, company_, document.numreg);
      return "it has rows in a warehouse the WMS does not run" +
             (outside.empty() ? std::string() : " (" + joined(outside) + ")") + " (WM01_DEPOSITIWMS)";
    }
    case Kind::NoGoodsRows: return "it has no goods rows to send";
    case Kind::NoPassword:
      return outcome.description + " (see 'kora-wms check --company " + std::to_string(company_) + "')";
    case Kind::UnderWay:
      return outcome.description + ": run 'kora-wms reconcile --company " + std::to_string(company_) +
             " --numreg " + std::to_string(document.numreg) + "'";
    default: break;
  }
  if (!descStato.empty()) return descStato;
  return "the component sent nothing (run again with --log FILE --log-level Debug to see why)";
}

}  // namespace kora::cli
