// `serve`: the unattended sender, one loop per configured company, until
// SIGTERM or SIGINT; SIGHUP reloads the settings.
#include <signal.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "command.h"
#include "history_view.h"
#include "service.h"

namespace kora::cli {

namespace {

struct ServeOptions {
  std::string config;
  std::vector<int32_t> companies;
  std::optional<int> workers;
  std::string instance;
  std::optional<int> interval;
  bool noSendNew = false;
  bool once = false;
};

SettingOverrides overridesOf(const ServeOptions& o) {
  SettingOverrides flags;
  if (!o.companies.empty()) {
    std::string list;
    for (int32_t c : o.companies) list += (list.empty() ? "" : ",") + std::to_string(c);
    flags["companies"] = list;
  }
  if (o.workers) flags["workers"] = std::to_string(*o.workers);
  if (!o.instance.empty()) flags["instance"] = o.instance;
  if (o.interval) flags["interval_seconds"] = std::to_string(*o.interval);
  if (o.noSendNew) flags["send_new"] = "false";
  return flags;
}

/// SIGTERM, SIGINT and SIGHUP taken by a thread of their own (blocked in
/// every other thread, which inherit the mask), so that the service hears
/// them as flags and never in the middle of a send.
class ServiceSignals {
 public:
  ServiceSignals() {
    sigemptyset(&set_);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set_, s);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    thread_ = std::thread([this] {
      const timespec tick{0, 200'000'000};
      while (!done_) {
        const int s = sigtimedwait(&set_, nullptr, &tick);
        if (s == SIGHUP) reload_ = true;
        if (s == SIGTERM || s == SIGINT) stop_ = true;
      }
    });
  }
  ~ServiceSignals() {
    done_ = true;
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  ServiceSignals(const ServiceSignals&) = delete;
  ServiceSignals& operator=(const ServiceSignals&) = delete;

  bool stopRequested() const { return stop_; }
  bool takeReload() { return reload_.exchange(false); }

 private:
  sigset_t set_{}, previous_{};
  std::atomic<bool> done_{false}, stop_{false}, reload_{false};
  std::thread thread_;
};

ExitCode runServe(const GlobalOptions& globals, const ServeOptions& o) {
  const std::optional<std::string> path = o.config.empty() ? std::nullopt : std::optional(o.config);
  // Refused before anything is opened or sent.
  ServeSettings settings = loadServeSettings(path, overridesOf(o));
  ServiceSignals signals;
  SystemServiceClock clock;
  Service service(globals, settings, clock, std::cout);
  std::cout << utcText(clock.nowMs()) << " kora-wms serve '" << settings.instance << "': companies";
  for (int32_t c : settings.companies) std::cout << " " << c;
  std::cout << ", " << settings.workers << " worker" << (settings.workers == 1 ? "" : "s")
            << (settings.sendNew ? "" : ", new documents not sent (send_new = false)") << "\n"
            << std::flush;
  if (o.once) {
    const PassCounts c = service.pass();
    std::cout << "Summary: " << c.sent << " sent, " << c.failed << " failed, " << c.skipped << " skipped, "
              << c.settled << " settled\n";
    return ExitCode::Ok;
  }
  // Asked every 200 ms while the loops run.
  service.run([&]() -> std::optional<ServeSettings> {
    if (signals.stopRequested()) {
      service.stop();
      return std::nullopt;
    }
    if (!signals.takeReload()) return std::nullopt;
    try {
      return loadServeSettings(path, overridesOf(o));
    } catch (const CliError& e) {
      std::cout << utcText(clock.nowMs()) << " settings not reloaded, the current ones stay: " << e.message() << "\n"
                << std::flush;
      return std::nullopt;
    }
  });
  std::cout << utcText(clock.nowMs()) << " kora-wms serve '" << service.settings().instance << "' stopped\n"
            << std::flush;
  return ExitCode::Ok;
}

}  // namespace

void addServeCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<ServeOptions>();
  auto* cmd = app.add_subcommand(
      "serve", "Send new documents, settle stuck picking orders and retry failed ones, unattended, until stopped");
  cmd->add_option("--config", o->config, "Settings file (TOML); see docs/service.md")->type_name("FILE");
  cmd->add_option("--company", o->companies, "A company to serve (repeatable; overrides 'companies')");
  cmd->add_option("--workers", o->workers, "Documents sent at once (overrides 'workers')");
  cmd->add_option("--instance", o->instance, "This instance's name in leases and the history (overrides 'instance')");
  cmd->add_option("--interval", o->interval, "Seconds between looks when idle (overrides 'interval_seconds')");
  cmd->add_flag("--no-send-new", o->noSendNew, "Only settle and retry: the ERP sends new documents on save");
  cmd->add_flag("--once", o->once, "Look at each company once, then exit (for cron and tests)");
  cmd->footer(
      "Settings come from the file, then KORA_SERVE_<KEY> variables, then these flags; an unknown key or a bad "
      "value is refused in one line (exit 64) before anything is sent. SIGTERM and SIGINT finish the documents "
      "under way and exit 0; SIGHUP reloads the settings. Every attempt is recorded: see 'kora-wms history'.");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return runServe(globals, *o); }; });
}

}  // namespace kora::cli
