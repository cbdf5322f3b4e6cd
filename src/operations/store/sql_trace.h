#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/command_observer.h"
#include "console/output_file.h"

namespace kora::cli {

/// The column each `?` mark of a command text is bound to, in mark order:
/// the name before "= ?" (as in SET and WHERE), or the column at the same
/// position in an INSERT's column list; nothing when it cannot be told.
/// Marks inside quoted text and comments are not marks.
std::vector<std::optional<std::string>> boundColumns(std::string_view text);

/// One trace line: {"text":...,"params":[...],"options":n}. A value bound to
/// WM00_WAPASSWORD is written as "***".
std::string traceLine(std::string_view text, std::span<const automation::Variant> parameters, long options);

/// --trace-sql: appends one line per command to a file, written at once so
/// that a run that stops early keeps what it did.
class SqlTrace : public ado::CommandObserver {
 public:
  /// Opens the file as OutputFile does (never the database's own, never
  /// through a link); exit 2 with one line when it cannot. A failed write
  /// goes to `errors`.
  SqlTrace(const std::filesystem::path& file, const std::vector<std::string>& protectedFiles,
           std::shared_ptr<OutputErrors> errors);
  void commandExecuted(std::string_view text, std::span<const automation::Variant> parameters,
                       long options) override;

 private:
  OutputFile out_;
};

}  // namespace kora::cli
