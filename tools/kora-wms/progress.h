#pragma once

#include <cstddef>
#include <string>

namespace kora::cli {

/// Progress of a command over many documents. On a terminal a bar is
/// redrawn on one line under the result lines; otherwise only the result
/// lines are written, one per document.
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
};

}  // namespace kora::cli
