#pragma once

namespace kora::cli {

/// Ctrl-C during a command over many documents: the first one asks the
/// command to stop after the current document (the summary is still
/// printed); a second one ends the program at once. Installed for its
/// lifetime; the previous handling comes back afterwards.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  /// True once Ctrl-C was pressed.
  static bool requested();
};

}  // namespace kora::cli
