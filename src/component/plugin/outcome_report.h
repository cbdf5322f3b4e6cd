#pragma once

#include <string_view>

#include "plugin/send_outcome.h"

namespace kora::plugin {

/// How the last "AnnullaWMS" command of a plug-in object ended: no command
/// yet; the process was voided (picking order in state 7); the WMS refused
/// to void it; the user declined; the void was asked for but the WMS still
/// reports the process voidable; the WMS could not be asked (at either
/// check), so nothing was changed.
enum class VoidOutcome { None, Voided, NotVoidable, Declined, NotVoided, CouldNotAsk };

/// What an object's last send, and last void, came to: the typed interface
/// the component's callers in the same process query an object for
/// (com::query, by this interface, never by the object's class), so that
/// none of them reads an outcome back from log text or a Boolean.
class OutcomeReport {
 public:
  static constexpr std::string_view kName = "OutcomeReport";

  virtual ~OutcomeReport() = default;
  /// How the object's last send ended (Kind::None before any).
  virtual const SendOutcome& lastSendOutcome() const = 0;
  /// How its last void command ended (None for an object that has none).
  virtual VoidOutcome lastVoidOutcome() const { return VoidOutcome::None; }
};

}  // namespace kora::plugin
