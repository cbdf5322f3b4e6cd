// `serve`: the unattended sender, one loop per configured company, until
// SIGTERM or SIGINT; SIGHUP reloads the settings.
#include <signal.h>

#ifdef KORA_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include <atomic>
#include <functional>
#include <mutex>
#include <iostream>
#include <thread>

#include "command.h"
#include "store/history_view.h"
#include "window/operator_server.h"
#include "service/service.h"
#include "service/service_metrics.h"
#include "service/timed_wms_client.h"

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
  std::optional<int> httpPort;
  std::string httpAddress;
  std::string tokenFile;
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
  if (o.httpPort) flags["http_port"] = std::to_string(*o.httpPort);
  if (!o.httpAddress.empty()) flags["http_address"] = o.httpAddress;
  if (!o.tokenFile.empty()) flags["token_file"] = o.tokenFile;
  return flags;
}

/// SIGTERM, SIGINT and SIGHUP taken by a thread of their own (blocked in
/// every other thread, which inherit the mask), so that the service hears
/// them as flags and never in the middle of a send. A stop is passed on
/// from that thread within a fifth of a second, whatever the service is
/// doing meanwhile.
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
        if (s == SIGTERM || s == SIGINT) {
          stop_ = true;
          std::lock_guard lock(mutex_);
          if (onStop_) onStop_();
        }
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
  /// What a stop does (at once when one came already).
  void whenStopped(std::function<void()> onStop) {
    std::lock_guard lock(mutex_);
    onStop_ = std::move(onStop);
    if (stop_ && onStop_) onStop_();
  }

 private:
  sigset_t set_{}, previous_{};
  std::mutex mutex_;
  std::function<void()> onStop_;
  std::atomic<bool> done_{false}, stop_{false}, reload_{false};
  std::thread thread_;
};

/// What systemd hears of the service (Type=notify): ready, alive (the
/// watchdog), stopping. Nothing when not built with libsystemd or not run
/// by systemd.
class SystemdNotice {
 public:
  SystemdNotice() {
#ifdef KORA_HAVE_SYSTEMD
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0) everyMs_ = static_cast<int64_t>(usec / 2000);
#endif
  }
  void ready() { notify("READY=1"); }
  void stopping() { notify("STOPPING=1"); }
  /// Pings the watchdog at half its interval (`nowMs` on the monotonic clock).
  void alive(int64_t nowMs) {
    if (everyMs_ <= 0 || nowMs - lastMs_ < everyMs_) return;
    lastMs_ = nowMs;
    notify("WATCHDOG=1");
  }

 private:
  static void notify([[maybe_unused]] const char* state) {
#ifdef KORA_HAVE_SYSTEMD
    sd_notify(0, state);
#endif
  }
  int64_t everyMs_ = 0, lastMs_ = 0;
};

ExitCode runServe(const GlobalOptions& globals, const ServeOptions& o) {
  const std::optional<std::string> path = o.config.empty() ? std::nullopt : std::optional(o.config);
  // Refused before anything is opened or sent.
  ServeSettings settings = loadServeSettings(path, overridesOf(o));
  std::optional<ListenSettings> listen;
  if (settings.httpPort > 0) listen = listenSettingsOf(settings);
  ServiceSignals signals;
  SystemServiceClock clock;
  // Counted always; shown when the page listens.
  ServiceMetrics metrics;
  Service service(globals, settings, clock, std::cout, &metrics);
  // After the service: its runtime registers the plain WMS client, which
  // this wraps. A call's end is progress for the watchdog: a long send is
  // not a stuck one.
  WmsCallTiming timing(metrics, [&service] { service.markProgress(); });
  std::unique_ptr<OperatorServer> page;
  if (listen) page = std::make_unique<OperatorServer>(service, metrics, std::move(*listen));
  SystemdNotice systemd;
  std::cout << utcText(clock.nowMs()) << " kora-wms serve '" << settings.instance << "': companies";
  for (int32_t c : settings.companies) std::cout << " " << c;
  std::cout << ", " << settings.workers << " worker" << (settings.workers == 1 ? "" : "s")
            << (settings.sendNew ? "" : ", new documents not sent (send_new = false)")
            << (page ? ", page and metrics on " + page->url() + (settings.tokenFile.empty() ? " (read-only)" : "")
                     : std::string())
            << "\n"
            << std::flush;
  systemd.ready();
  signals.whenStopped([&] {
    systemd.stopping();
    service.stop();
  });
  // Unhooked before the service goes.
  struct Unhook {
    ServiceSignals& signals;
    ~Unhook() { signals.whenStopped({}); }
  } unhook{signals};
  if (o.once) {
    const PassCounts c = service.pass();
    std::cout << "Summary: " << c.sent << " sent, " << c.failed << " failed, " << c.skipped << " skipped, "
              << c.settled << " settled\n";
    return ExitCode::Ok;
  }
  // Asked every 200 ms while the loops run. The watchdog is pinged only
  // while they move on: a loop stuck anywhere stops the pings and systemd
  // restarts the service.
  service.run([&]() -> std::optional<ServeSettings> {
    if (service.progressing()) systemd.alive(clock.steadyMs());
    if (signals.stopRequested() || !signals.takeReload()) return std::nullopt;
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
  cmd->add_option("--http-port", o->httpPort,
                  "Serve the operator's page, /metrics, /healthz and /readyz on this port (overrides 'http_port'; 0: "
                  "none)");
  cmd->add_option("--http-address", o->httpAddress,
                  "Listen on this address (overrides 'http_address', default 127.0.0.1; another needs the token "
                  "file and TLS)");
  cmd->add_option("--token-file", o->tokenFile,
                  "The operators' tokens, name:secret a line: actions on the page need one (overrides 'token_file')")
      ->type_name("FILE");
  cmd->footer(
      "Settings come from the file, then KORA_SERVE_<KEY> variables, then these flags; an unknown key or a bad "
      "value is refused in one line (exit 64) before anything is sent. SIGTERM and SIGINT finish the documents "
      "under way and exit 0; SIGHUP reloads the settings. Every attempt is recorded: see 'kora-wms history'.");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return runServe(globals, *o); }; });
}

}  // namespace kora::cli
