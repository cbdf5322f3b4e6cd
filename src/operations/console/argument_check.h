#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The option parser's App, declared only: its header is large, and only
// the commands that build a command line include it.
namespace CLI {
class App;
}  // namespace CLI

namespace kora::cli {

/// The command line as the parser will read it, or the first mistake in it.
struct CheckedArguments {
  /// The arguments (without the program's name), global options moved in
  /// front of the command when they were given after it.
  std::vector<std::string> args;
  /// One line that says what is wrong and what to do; empty when nothing is.
  std::string mistake;
};

/// Reads `args` against the options and commands declared on `app` before
/// the parser does, so that a mistake is named in the program's own words:
/// an unknown command or option (with the closest known name when one is
/// near: "did you mean"), a whole number option given something else, a
/// word where an option was expected. A global option of `app` given after
/// the command is taken as if given before it (unless the command has an
/// option of the same name). `program` names the program in the advice.
CheckedArguments checkArguments(const CLI::App& app, std::string_view program, std::vector<std::string> args);

/// The number of single-character insertions, deletions, substitutions and
/// swaps of two neighbours that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b);

/// The candidate closest to `word` when it is near enough to be a typo of
/// it (about a third of its letters wrong at most).
std::optional<std::string> closestName(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace kora::cli
