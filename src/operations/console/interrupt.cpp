#include "console/interrupt.h"

#include <array>
#include <atomic>
#include <csignal>
#include <iostream>

#include <unistd.h>

namespace kora::cli {

namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_requested{false};
std::atomic<int> g_signal{0};
std::array<struct sigaction, kStopSignals.size()> g_previous{};

void onInterrupt(int number) {
  int none = 0;
  g_signal.compare_exchange_strong(none, number);
  g_requested.store(true);
  static constexpr char kNote[] =
      "\nkora-wms: stopping after the current document (the same signal again, e.g. Ctrl-C, quits at once)\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
}

}  // namespace

InterruptGuard::InterruptGuard() : coutFlags_(std::cout.flags()) {
  g_requested.store(false);
  g_signal.store(0);
  // Every line reaches the file or pipe when printed: a signal that ends the
  // program at once must not take buffered lines with it.
  std::cout << std::unitbuf;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // One shot: the second signal of a kind takes its default action. Restart
  // the calls the document in progress was making.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &action, &g_previous[i]);
}

InterruptGuard::~InterruptGuard() {
  for (size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &g_previous[i], nullptr);
  std::cout.flags(coutFlags_);
}

bool InterruptGuard::requested() { return g_requested.load(); }

int InterruptGuard::signal() { return g_signal.load(); }

ExitCode InterruptGuard::exitCode() {
  switch (signal()) {
    case SIGTERM: return ExitCode::Terminated;
    case SIGHUP: return ExitCode::Hangup;
    default: return ExitCode::Interrupted;
  }
}

const char* InterruptGuard::signalName() {
  switch (signal()) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "Ctrl-C";
  }
}

}  // namespace kora::cli
