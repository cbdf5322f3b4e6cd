#include "interrupt.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace kora::cli {

namespace {

std::atomic<bool> g_requested{false};
struct sigaction g_previous {};

void onInterrupt(int) {
  g_requested.store(true);
  static constexpr char kNote[] = "\nkora-wms: stopping after the current document (Ctrl-C again to quit at once)\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  g_requested.store(false);
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // One shot: the second Ctrl-C takes the default action. Restart the
  // calls the document in progress was making.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, &g_previous);
}

InterruptGuard::~InterruptGuard() { sigaction(SIGINT, &g_previous, nullptr); }

bool InterruptGuard::requested() { return g_requested.load(); }

}  // namespace kora::cli
