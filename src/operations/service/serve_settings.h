#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kora::cli {

/// What `kora-wms serve` does, from its settings file, the environment
/// (KORA_SERVE_<KEY in upper case>) and its flags, each overriding the one
/// before.
struct ServeSettings {
  std::string instance = "serve";  ///< its name in leases and in the history
  std::vector<int32_t> companies;  ///< one loop each; required
  int workers = 1;                 ///< documents sent at once, each on its own plug-in object and connection
  int intervalSeconds = 30;        ///< how often each company is looked at when idle, and the WMS probed while down
  bool sendNew = true;             ///< false where the ERP sends on save: only settle and retry
  int settleAfterSeconds = 600;    ///< orders left in 0 or 1 at least this old are settled
  int retryFirstSeconds = 60;      ///< the first retry's delay; each next one doubles it
  int retryMaxSeconds = 3600;      ///< the longest delay
  double retryJitter = 0.2;        ///< up to this fraction of a delay is taken off, differently per document
  int maxAttempts = 10;            ///< failed attempts before a document needs attention
  int breakerFailures = 5;         ///< link failures in a row that stop sending until the WMS answers
  int retentionDays = 90;          ///< history rows older than this are pruned
  // The operator's page, /metrics and the health checks, on one port; read
  // at start only (a reload keeps the listener as it is).
  int httpPort = 0;                       ///< 0: no listener
  std::string httpAddress = "127.0.0.1";  ///< another than loopback needs the token file and TLS
  std::string tokenFile;                  ///< "name:secret" lines; without it the page is read-only
  std::string tlsCertFile, tlsKeyFile;    ///< PEM files; both or neither
};

/// Flag values given on the command line; unset ones leave the setting.
using SettingOverrides = std::map<std::string, std::string>;

/// The settings' keys, as written in the file.
const std::vector<std::string>& serveSettingKeys();

/// Reads the settings: the TOML file at `path` (none: defaults only), then
/// KORA_SERVE_* variables, then `flags`. An unknown key, a value of the
/// wrong type or out of range, a file that cannot be read or parsed is
/// refused with a usage error (exit 64) naming it, in one line.
ServeSettings loadServeSettings(const std::optional<std::string>& path, const SettingOverrides& flags);

}  // namespace kora::cli
