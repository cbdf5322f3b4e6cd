#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kora::cli {

/// Progress of a command over many documents. The result lines go to
/// standard output; when standard error is a terminal, a bar is redrawn on
/// one line of it under them, fitted to the terminal's width, with the count,
/// the rate, the time elapsed and the time left. Without a terminal only the
/// result lines are written, one per document.
class Progress {
 public:
  explicit Progress(std::size_t total);
  ~Progress();

  /// Shows that document `index` (0-based) of the total is being worked on.
  void working(std::size_t index, const std::string& label);
  /// Writes a result line (above the bar on a terminal).
  void line(const std::string& text);
  /// Removes the bar.
  void finish();

 private:
  void clearBar();
  std::size_t total_;
  bool terminal_;
  bool barShown_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

/// The bar's line for `done` of `total` documents after `elapsed`, with
/// `label` (the document at work), never wider than `columns` - 1 (a line
/// that fills the last column wraps on many terminals).
std::string progressLine(std::size_t done, std::size_t total, std::chrono::milliseconds elapsed,
                         const std::string& label, std::size_t columns);

/// The width of the terminal on `fd` (TIOCGWINSZ), else COLUMNS, else 80.
std::size_t terminalColumns(int fd);

}  // namespace kora::cli
