// wms-sim: the reference WMS server, for tests, demos and scripts.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>

#include "console/argument_check.h"
#include "wmssim/server.h"

namespace {

// Exit codes: 0 stopped by SIGINT or SIGTERM; 1 cannot serve (the port in
// use, a certificate that cannot be read); 2 no password; 64 bad usage.
constexpr int kCannotServe = 1;
constexpr int kNoPassword = 2;
constexpr int kUsage = 64;

// Newlines are turned into spaces so the message fits on one stderr line. The help hint is added
// only when the message lacks one, so "bad --port" becomes "bad --port (see 'wms-sim --help')".
int badUsage(std::string message) {
  for (auto& c : message)
    if (c == '\n') c = ' ';
  if (message.find("(see '") == std::string::npos) message += " (see 'wms-sim --help')";
  std::cerr << "wms-sim: " << message << std::endl;
  return kUsage;
}

// The account's password: from a file (first line), else the environment.
// Never from the command line, which every user of the machine can read.
bool readPassword(const std::string& file, std::string& password) {
  // A given file wins over the environment, and an unreadable file fails without falling back to
  // it. Only the first line is used, and a trailing '\r' is dropped so a file with CRLF endings
  // still works. An empty first line ends in the "no password" error.
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in) {
      std::cerr << "wms-sim: cannot read the password file " << file << std::endl;
      return false;
    }
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (const char* value = std::getenv("KORA_WMSSIM_PASSWORD")) {
    password = value;
  }
  if (password.empty()) {
    std::cerr << "wms-sim: no password: set KORA_WMSSIM_PASSWORD or give --password-file" << std::endl;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // This check runs before parsing so that --password is refused with its own message in both
  // forms. The 11 is the length of "--password=", and "--password-file" is not caught because its
  // eleventh character is '-' rather than '='.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password") == 0 || std::strncmp(argv[i], "--password=", 11) == 0) {
      std::cerr << "wms-sim: --password is not accepted (the command line is visible to every user): "
                   "set KORA_WMSSIM_PASSWORD or give --password-file"
                << std::endl;
      return kUsage;
    }
  }

  kora::wmssim::ServerOptions options;
  std::string passwordFile;
  // The deadline is held as an integer because the option parses into one. It starts from the
  // options' default so --help shows it, and it is converted back after parsing.
  long long deadlineMs = options.requestDeadline.count();
  long long latencyMs = 0;
  CLI::App app{"Reference WMS server. The account's password comes from KORA_WMSSIM_PASSWORD or --password-file, "
               "never from the command line."};
  app.name("wms-sim");
  app.footer("Exit codes: 0 stopped by SIGINT or SIGTERM; 1 cannot serve (the port is in use, TLS files cannot be "
             "read); 2 no password; 64 bad usage.\nExample: KORA_WMSSIM_PASSWORD=secret wms-sim --port 8089 --user kora");
  app.add_option("--port", options.port, "TCP port; 0 picks a free one")->required();
  // The user name may come from KORA_WMSSIM_USER instead of the flag, but one of them must be
  // present.
  app.add_option("--user", options.user, "the account's user name")->envname("KORA_WMSSIM_USER")->required();
  app.add_option("--password-file", passwordFile, "file whose first line is the account's password");
  app.add_option("--data", options.dataFile,
                 "SQLite file holding the state across runs (created readable by its owner only when missing)");
  app.add_option("--bind", options.bindAddress,
                 "address to listen on; another than a loopback one needs --cert, --key and --allow-remote")
      ->capture_default_str();
  app.add_flag("--allow-remote", options.allowRemote,
               "serve a non-loopback --bind address (with TLS only): the account and the admin endpoints are then "
               "reachable from the network");
  app.add_option("--cert", options.certFile, "PEM certificate: serve HTTPS");
  app.add_option("--key", options.keyFile, "PEM private key of --cert");
  app.add_option("--payload-limit", options.payloadLimit, "largest request body in bytes, counted after decoding")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30));
  app.add_option("--body-memory-limit", options.bodyMemoryLimit,
                 "request-body bytes held at once across all connections, after decoding; more are answered 503")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 34));
  app.add_option("--request-deadline-ms", deadlineMs, "longest time a client may take to send one request")
      ->capture_default_str()
      ->check(CLI::Range(1LL, 3'600'000LL));
  app.add_option("--max-connections", options.maxConnections, "connections served at once; more are answered 503")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{10000}));
  app.add_option("--threads", options.threads, "worker threads started at once (more start on demand)")
      ->capture_default_str();
  app.add_option("--latency-ms", latencyMs, "every WMS answer waits this long first (a stand-in for a network)")
      ->capture_default_str()
      ->check(CLI::Range(0LL, 60'000LL));
  app.set_version_flag("--version", std::string("wms-sim ") + KORA_VERSION);
  // Problems found by checkArguments end the run with the usage code before CLI11 parses anything.
  auto checked = kora::cli::checkArguments(app, "wms-sim", std::vector<std::string>(argv + 1, argv + argc));
  if (!checked.mistake.empty()) return badUsage(checked.mistake);
  try {
    // The parser reads a vector from its end.
    std::reverse(checked.args.begin(), checked.args.end());
    app.parse(checked.args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return badUsage(e.what());
  }
  // The range checks above keep these values positive and bounded (at most 3,600,000 ms and 60,000
  // ms) before conversion.
  options.requestDeadline = std::chrono::milliseconds(deadlineMs);
  options.latency = std::chrono::milliseconds(latencyMs);
  // The password is read only after parsing, so --help and --version work without one.
  if (!readPassword(passwordFile, options.password)) return kNoPassword;

  // Signals are taken synchronously by this thread only, so the server's
  // threads never see them and the stop below runs in a normal context.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask must be set before the server is created, because threads inherit the mask of the
  // thread that starts them; a thread started earlier could still take the signal.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    kora::wmssim::Server server(options);
    server.start();
    std::cout << "listening on " << server.address() << std::endl;
    int received = 0;
    // This blocks until SIGINT or SIGTERM arrives; which one arrived is not used.
    sigwait(&stopSignals, &received);
    server.stop();
    std::cout << "stopped" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "wms-sim: " << e.what() << std::endl;
    return kCannotServe;
  }
}
