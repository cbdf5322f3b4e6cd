#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kora::cli {

/// What kora-wms answers to its caller. reconcile exits with the worst code
/// of its orders (Failed over WmsFailed over Ok); send --pending and resend
/// --failed tell an outage from a document's failure (batch_tally.h).
enum class ExitCode : int {
  Ok = 0,           ///< the command did what it was asked
  WmsFailed = 1,    ///< the WMS refused or failed (the picking order says so)
  Failed = 2,       ///< anything else, nothing sent included
  Usage = 64,       ///< bad command line
  Hangup = 129,     ///< stopped by SIGHUP (128 + its number), after its summary
  Interrupted = 130,///< stopped by Ctrl-C (SIGINT), after its summary
  Terminated = 143  ///< stopped by SIGTERM, after its summary
};

/// The worse of two document outcomes.
inline ExitCode worst(ExitCode a, ExitCode b) {
  auto rank = [](ExitCode c) { return c == ExitCode::Failed ? 2 : c == ExitCode::WmsFailed ? 1 : 0; };
  return rank(a) >= rank(b) ? a : b;
}

/// The table of exit codes, for help texts.
inline constexpr std::string_view kExitCodesHelp =
    "Exit codes: 0 success; 1 the WMS refused or failed; 2 any other failure (nothing sent included); "
    "64 bad usage; 130 stopped by Ctrl-C, 143 by SIGTERM, 129 by SIGHUP (after the summary). send --pending and "
    "resend --failed exit 1 for an outage of the WMS link, 2 for a document's own failure, 0 when they sent all "
    "they could (see their --help).";

/// A failure the command line reports in one line on stderr, with the exit
/// code it ends with. The message says what is wrong and what to do.
class CliError {
 public:
  CliError(ExitCode code, std::string message) : code_(code), message_(std::move(message)) {}
  ExitCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  ExitCode code_;
  std::string message_;
};

/// A failure that is not the WMS's (exit code 2).
inline CliError failure(std::string message) { return {ExitCode::Failed, std::move(message)}; }
/// A command line that cannot be carried out as written (exit code 64).
inline CliError usage(std::string message) { return {ExitCode::Usage, std::move(message)}; }

}  // namespace kora::cli
