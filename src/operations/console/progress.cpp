#include "console/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kora::cli {

namespace {

// "0:07", "12:34", "1:02:03".
std::string clock(long long seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

}  // namespace

std::size_t terminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long value = std::strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && value > 0 && value < 10000) return static_cast<std::size_t>(value);
  }
  return 80;
}

std::string progressLine(std::size_t done, std::size_t total, std::chrono::milliseconds elapsed,
                         const std::string& label, std::size_t columns) {
  const double seconds = static_cast<double>(elapsed.count()) / 1000.0;
  char rate[32] = "-/s";
  std::string left = "ETA -:--";
  if (done > 0 && seconds > 0) {
    const double perSecond = static_cast<double>(done) / seconds;
    std::snprintf(rate, sizeof rate, perSecond >= 10 ? "%.0f/s" : "%.1f/s", perSecond);
    left = "ETA " + clock(static_cast<long long>(static_cast<double>(total - done) / perSecond + 0.5));
  }
  const std::string core = std::to_string(std::min(done + 1, total)) + "/" + std::to_string(total) + " " + rate +
                           " " + clock(static_cast<long long>(seconds)) + " " + left;
  const std::size_t room = columns > 1 ? columns - 1 : 0;
  if (core.size() >= room) return core.substr(0, room);
  std::size_t free = room - core.size();
  // The bar takes up to half of what is left, the document's label the rest.
  std::string bar;
  if (free >= 14) {
    const std::size_t width = std::min<std::size_t>(30, free / 2 - 3);
    const std::size_t filled = total ? done * width / total : 0;
    bar = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
    free -= bar.size();
  }
  std::string shownLabel;
  if (free > 4 && !label.empty()) {
    shownLabel = " " + (label.size() + 1 <= free ? label : label.substr(0, free - 4) + "...");
  }
  return bar + core + shownLabel;
}

Progress::Progress(std::size_t total) : total_(total), terminal_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { finish(); }

void Progress::working(std::size_t index, const std::string& label) {
  if (!terminal_ || total_ == 0) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  clearBar();
  std::cout << std::flush;
  std::cerr << progressLine(index, total_, elapsed, label, terminalColumns(STDERR_FILENO)) << std::flush;
  barShown_ = true;
}

void Progress::line(const std::string& text) {
  clearBar();
  std::cout << text << "\n" << std::flush;
}

void Progress::finish() { clearBar(); }

void Progress::clearBar() {
  if (!barShown_) return;
  std::cerr << "\r\033[K" << std::flush;
  barShown_ = false;
}

}  // namespace kora::cli
