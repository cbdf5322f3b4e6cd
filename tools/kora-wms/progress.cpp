/*
 * Draws a 30-column bar on stdout only when stdout is a terminal. line(), finish() and the
 * destructor first erase the bar with a carriage return and erase-line, so result lines appear
 * above it. Example: with a total of 10, index 4 fills 4*30/10 = 12 columns and shows "5/10".
 */
#include "progress.h"

#include <iostream>

#include <unistd.h>

namespace kora::cli {

Progress::Progress(std::size_t total) : total_(total), terminal_(::isatty(STDOUT_FILENO) == 1) {}

Progress::~Progress() { finish(); }

void Progress::working(std::size_t index, const std::string& label) {
  if (!terminal_ || total_ == 0) return;
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = index * kWidth / total_;
  clearBar();
  std::cout << "[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << index + 1 << "/"
            << total_ << " " << label << std::flush;
  barShown_ = true;
}

void Progress::line(const std::string& text) {
  clearBar();
  std::cout << text << "\n" << std::flush;
}

void Progress::finish() { clearBar(); }

void Progress::clearBar() {
  if (!barShown_) return;
  std::cout << "\r\033[K" << std::flush;
  barShown_ = false;
}

}  // namespace kora::cli
