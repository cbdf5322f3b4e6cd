#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ado/connection.h"
#include "com/object.h"
#include "gateway/component_runtime.h"
#include "store/documents.h"
#include "console/exit_codes.h"
#include "store/picking_orders.h"
#include "plugin/send_outcome.h"

namespace kora::cli {

/// How the send of one document ended.
struct SendOutcome {
  enum class Kind {
    Sent,     ///< its new picking order is transmitted (2)
    Failed,   ///< a picking order was written but the send did not succeed
    Skipped,  ///< no picking order was written
  };
  Kind kind = Kind::Skipped;
  ExitCode code = ExitCode::Failed;
  /// Why it failed or was skipped; empty when sent.
  std::string reason;
  /// The picking order this send wrote.
  std::optional<PickingOrder> order;
  /// Another send of the document is under way, or one was cut short:
  /// the database refused this one before anything was written.
  bool underWay = false;
  /// Skipped because another sender holds the document, or because it is no
  /// longer due (sent, or under way, meanwhile).
  enum class Elsewhere { No, Leased, NoLongerDue };
  Elsewhere elsewhere = Elsewhere::No;
  /// The component's own account of the send (its kind, the WMS step and
  /// the client's error code), for the attempt history and the link
  /// classifier; `None` when the component was not asked.
  plugin::SendOutcome component;
  /// Why nothing was sent, as the attempt history codes it (attempt_history.h); empty when sent.
  std::string reasonCode;
};

/// Sends documents of one company through one batch object of the component
/// (KORA_PLUGINREGDOC.CLSWM_REGDOCDADB), created by ProgID as any caller
/// outside the form would, with the reference host's active interface. The
/// batch object runs on `erp`; the outcome is read back through `reader`.
class BatchSender {
 public:
  BatchSender(ComponentRuntime& runtime, ado::ConnectionPtr erp, ado::Connection& reader, int32_t company);

  /// The batch class's IsWmsEnabled for the company.
  bool wmsEnabled();

  /// Sends one document with Stato and DescStato reset first, and tells
  /// what happened from the component's typed outcome: the picking order
  /// this send wrote (never another sender's), or why it wrote none.
  SendOutcome send(const DocumentRef& document);

 private:
  std::string whyNothingWasSent(const DocumentRef& document, const plugin::SendOutcome& outcome,
                                const std::string& descStato);

  ComponentRuntime& runtime_;
  ado::Connection& reader_;
  int32_t company_;
  com::ObjectPtr batch_;
};

}  // namespace kora::cli
