#pragma once

#include <ios>

#include "console/exit_codes.h"

namespace kora::cli {

/// Ctrl-C, SIGTERM or SIGHUP during a command over many documents: the
/// first one asks the command to stop after the current document (the
/// summary is still printed); a second of the same kind ends the program at
/// once. Standard output is written through as the command goes, so that
/// even that loses no line already printed. Installed for its lifetime; the
/// previous handling comes back afterwards.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  /// True once one of the signals arrived.
  static bool requested();
  /// The first signal that arrived (0 for none).
  static int signal();
  /// How a command stopped by `signal()` exits: 128 plus the signal's
  /// number, as a shell reports a program the signal ended.
  static ExitCode exitCode();
  /// "Ctrl-C", "SIGTERM" or "SIGHUP", for the summary.
  static const char* signalName();

 private:
  std::ios::fmtflags coutFlags_;
};

}  // namespace kora::cli
