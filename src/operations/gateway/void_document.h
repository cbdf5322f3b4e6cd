#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/exit_codes.h"
#include "store/picking_orders.h"
#include "gateway/session.h"

namespace kora::cli {

/// How a void through the document form ended.
struct VoidResult {
  ExitCode code = ExitCode::Failed;
  /// One line for the operator.
  std::string text;
  /// The picking order the void was about.
  std::optional<PickingOrder> order;
};

/// The document's transmitted picking order, the one a void is about.
/// Refused (exit 2, one line) for an unknown document and for one with
/// nothing to void (no picking order in state 2 or 5).
PickingOrder orderToVoid(ComponentSession& session, int32_t company, int64_t numreg);

/// Voids a document's WMS process the way a user does on the document form:
/// the reference host loads the document into its RegDoc, the plug-in is
/// initialised as the host does it, the form opens and the "AnnullaWMS" item
/// is clicked: the plug-in asks the WMS, asks the question through the
/// form's logging object (answered Yes at once when `yes`), voids, and sets
/// the picking order to 7. Reports the plug-in's last void outcome.
VoidResult voidDocument(ComponentSession& session, int32_t company, int64_t numreg, bool yes);

}  // namespace kora::cli
