#pragma once

#include <span>
#include <string_view>

#include "automation/variant.h"

namespace kora::ado {

/// Sees every command a Connection runs, before the backend translates its
/// dialect: the text exactly as the caller passed it, the values bound to its
/// `?` marks (none for plain text) and the Execute options. Set on one
/// connection (Connection::setObserver); it is called on the caller's thread
/// and must not run commands on the same connection.
class CommandObserver {
 public:
  virtual ~CommandObserver() = default;
  virtual void commandExecuted(std::string_view text, std::span<const automation::Variant> parameters,
                               long options) = 0;
  /// The same command, done (or failed) after `seconds`; the text is the
  /// one commandExecuted saw. Must not throw.
  virtual void commandFinished(std::string_view /*text*/, double /*seconds*/) noexcept {}
};

}  // namespace kora::ado
