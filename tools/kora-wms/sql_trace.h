#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/command_observer.h"

namespace kora::cli {

/// The column each `?` mark of a command text is bound to, in mark order:
/// the name before "= ?" (as in SET and WHERE), or the column at the same
/// position in an INSERT's column list; nothing when it cannot be told.
/// Marks inside quoted text and comments are not marks.
std::vector<std::optional<std::string>> boundColumns(std::string_view text);

/// One trace line: {"text":...,"params":[...],"options":n}. A value bound to
/// WM00_WAPASSWORD is written as "***".
std::string traceLine(std::string_view text, std::span<const automation::Variant> parameters, long options);

/// --trace-sql: writes one line per command to a file, flushed at once so
/// that a run that stops early keeps what it did.
class SqlTrace : public ado::CommandObserver {
 public:
  /// Creates (or empties) the file; exit 2 with one line when it cannot.
  explicit SqlTrace(const std::filesystem::path& file);
  void commandExecuted(std::string_view text, std::span<const automation::Variant> parameters,
                       long options) override;

 private:
  std::ofstream out_;
};

}  // namespace kora::cli
