/*
 * Loads the serve settings in three layers applied in turn: TOML file, then KORA_SERVE_*
 * environment variables, then command-line flags. Each key in one static table carries both a
 * reader for text and a reader for typed TOML values, each checking type and range. Any bad value
 * throws a usage error through refuse, so the first bad value ends loading. Checks that span keys
 * run only once all three layers are applied, so a later layer can repair an earlier one.
 */
#include "service/serve_settings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "console/exit_codes.h"
#include "console/shown.h"

namespace kora::cli {

namespace {

// One setting: where it goes and how a text value is read (environment and
// flags give text; the file gives typed values, checked by `fromToml`).
struct Key {
  std::string name;
  std::function<void(ServeSettings&, const std::string& where, const std::string& text)> fromText;
  // The TOML reader gets the node itself so it can refuse a wrong type before reading a value.
  std::function<void(ServeSettings&, const std::string& where, const toml::node& value)> fromToml;
};

// Every check ends here; the "serve: " prefix and the location make a one-line usage error.
[[noreturn]] void refuse(const std::string& where, const std::string& what) {
  throw usage("serve: " + where + ": " + what);
}

int wholeNumber(const std::string& where, const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars must consume the whole text and does not skip spaces, so "12x" and " 12" are both
  // refused; a value beyond int is refused through the error code.
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
    refuse(where, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                      shown(text) + "'");
  return value;
}

int wholeNumber(const std::string& where, const toml::node& node, int low, int high) {
  const auto* v = node.as_integer();
  if (!v) refuse(where, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  // Compared while still the TOML integer, so 5000000000 is refused rather than wrapped by the
  // cast below.
  if (v->get() < low || v->get() > high)
    refuse(where, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                      std::to_string(v->get()));
  return static_cast<int>(v->get());
}

// The lambdas copy the member pointer and bounds, so each Key outlives this call and writes into
// whichever ServeSettings it is handed.
Key number(std::string name, int ServeSettings::*field, int low, int high) {
  return {name,
          [=](ServeSettings& s, const std::string& where, const std::string& text) {
            s.*field = wholeNumber(where, text, low, high);
          },
          [=](ServeSettings& s, const std::string& where, const toml::node& v) {
            s.*field = wholeNumber(where, v, low, high);
          }};
}

// From text any value is taken as it is, empty included; from the file only a TOML string.
Key text(std::string name, std::string ServeSettings::*field) {
  return {name, [=](ServeSettings& s, const std::string&, const std::string& t) { s.*field = t; },
          [=](ServeSettings& s, const std::string& where, const toml::node& v) {
            if (!v.is_string()) refuse(where, "must be a text");
            s.*field = *v.value<std::string>();
          }};
}

bool truth(const std::string& where, const std::string& text) {
  // Only these six lower-case spellings count; "True" is refused.
  if (text == "true" || text == "1" || text == "yes") return true;
  if (text == "false" || text == "0" || text == "no") return false;
  refuse(where, "must be true or false, not '" + shown(text) + "'");
}

double fraction(const std::string& where, double value) {
  // Written as a negation so NaN, for which both comparisons are false, is refused too.
  if (!(value >= 0.0 && value <= 1.0)) refuse(where, "must be a fraction from 0 to 1");
  return value;
}

std::string instanceName(const std::string& where, const std::string& text) {
  if (text.empty() || text.size() > 60) refuse(where, "must be a name of 1 to 60 characters");
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
      refuse(where, "may hold only letters, digits, '-', '_' and '.', not '" + shown(text) + "'");
  return text;
}

std::vector<int32_t> companyList(const std::string& where, const std::string& text) {
  std::vector<int32_t> out;
  std::stringstream in(text);
  // Items are split on commas only: "1,2," gives two companies, "1,,2" is refused for its empty
  // item, and "1, 2" for the space before 2.
  for (std::string item; std::getline(in, item, ',');) out.push_back(wholeNumber(where, item, 1, 999999));
  // An empty text yields no item at all and ends here.
  if (out.empty()) refuse(where, "must name at least one company");
  return out;
}

const std::vector<Key>& keys() {
  // Built once on first use; its order is the order of the known-keys message and of the
  // environment pass below.
  static const std::vector<Key> all = {
      {"instance", [](ServeSettings& s, const std::string& w, const std::string& t) { s.instance = instanceName(w, t); },
       [](ServeSettings& s, const std::string& w, const toml::node& v) {
         if (!v.is_string()) refuse(w, "must be a text");
         s.instance = instanceName(w, *v.value<std::string>());
       }},
      {"companies",
       [](ServeSettings& s, const std::string& w, const std::string& t) { s.companies = companyList(w, t); },
       [](ServeSettings& s, const std::string& w, const toml::node& v) {
         const auto* list = v.as_array();
         if (!list || list->empty()) refuse(w, "must be a list of company codes, e.g. [1, 2]");
         // Clearing first makes the file's list replace whatever the settings already hold.
         s.companies.clear();
         for (const auto& item : *list) s.companies.push_back(wholeNumber(w, item, 1, 999999));
       }},
      number("workers", &ServeSettings::workers, 1, 64),
      number("interval_seconds", &ServeSettings::intervalSeconds, 1, 86400),
      {"send_new", [](ServeSettings& s, const std::string& w, const std::string& t) { s.sendNew = truth(w, t); },
       [](ServeSettings& s, const std::string& w, const toml::node& v) {
         if (!v.is_boolean()) refuse(w, "must be true or false");
         s.sendNew = *v.value<bool>();
       }},
      number("settle_after_seconds", &ServeSettings::settleAfterSeconds, 0, 86400 * 30),
      number("retry_first_seconds", &ServeSettings::retryFirstSeconds, 1, 86400),
      number("retry_max_seconds", &ServeSettings::retryMaxSeconds, 1, 86400 * 7),
      {"retry_jitter",
       [](ServeSettings& s, const std::string& w, const std::string& t) {
         char* end = nullptr;
         const double v = std::strtod(t.c_str(), &end);
         // strtod skips leading spaces but anything left after the number, as in "0.5x", is
         // refused.
         if (t.empty() || *end) refuse(w, "must be a fraction from 0 to 1, not '" + shown(t) + "'");
         s.retryJitter = fraction(w, v);
       },
       [](ServeSettings& s, const std::string& w, const toml::node& v) {
         // is_number accepts integers too, so retry_jitter = 0 or 1 is read as a double.
         if (!v.is_number()) refuse(w, "must be a fraction from 0 to 1");
         s.retryJitter = fraction(w, *v.value<double>());
       }},
      number("max_attempts", &ServeSettings::maxAttempts, 1, 1000),
      number("breaker_failures", &ServeSettings::breakerFailures, 0, 1000),
      number("retention_days", &ServeSettings::retentionDays, 1, 36500),
      number("http_port", &ServeSettings::httpPort, 0, 65535),
      text("http_address", &ServeSettings::httpAddress),
      text("token_file", &ServeSettings::tokenFile),
      text("tls_cert_file", &ServeSettings::tlsCertFile),
      text("tls_key_file", &ServeSettings::tlsKeyFile),
  };
  return all;
}

const Key* find(const std::string& name) {
  for (const auto& k : keys())
    if (k.name == name) return &k;
  return nullptr;
}

// "interval_seconds" becomes "KORA_SERVE_INTERVAL_SECONDS".
std::string envName(const std::string& key) {
  std::string name = "KORA_SERVE_";
  for (char c : key) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// How many single-character edits turn `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b) {
  // One row of the edit table is kept; diagonal carries the previous row's value at j - 1 before
  // row[j] is overwritten.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "is not a setting; did you mean 'workers'?" for a near miss, the known
// keys otherwise.
std::string notASetting(const std::string& key) {
  const Key* nearest = nullptr;
  // Only distances 0 to 3 suggest a key; the strict comparison keeps the earliest key on a tie.
  size_t best = 4;  // a typo, not another word
  std::string known;
  for (const auto& k : keys()) {
    known += (known.empty() ? "" : ", ") + k.name;
    // "worker" is 1 edit from "workers" and is suggested; a word 4 or more edits from every key
    // gets the full list instead.
    if (const size_t d = editDistance(key, k.name); d < best) best = d, nearest = &k;
  }
  if (nearest) return "is not a setting; did you mean '" + nearest->name + "'?";
  return "is not a setting (known: " + known + ")";
}

}  // namespace

const std::vector<std::string>& serveSettingKeys() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& k : keys()) n.push_back(k.name);
    return n;
  }();
  return names;
}

ServeSettings loadServeSettings(const std::optional<std::string>& path, const SettingOverrides& flags) {
  ServeSettings s;
  if (path) {
    toml::table table;
    try {
      // A parse error carries the position that is reported as path:line:column.
      table = toml::parse_file(*path);
    } catch (const toml::parse_error& e) {
      const auto& at = e.source().begin;
      refuse(shown(*path) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column),
             std::string(e.description()));
    }
    for (const auto& [name, value] : table) {
      const std::string key(name.str());
      const Key* k = find(key);
      // The location names the file, the line where the value begins and the key.
      const std::string where = shown(*path) + ":" + std::to_string(value.source().begin.line) + ": '" + shown(key) + "'";
      if (!k) refuse(where, notASetting(key));
      k->fromToml(s, where, value);
    }
  }
  // A variable of ours that names no setting is a typo: refused like one in the file.
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // An entry without '=' has no separator, and its whole text is taken as the name.
    const std::string name = entry.substr(0, entry.find('='));
    if (name.rfind("KORA_SERVE_", 0) != 0) continue;
    std::string key = name.substr(std::string("KORA_SERVE_").size());
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!find(key)) refuse(shown(name), notASetting(key));
  }
  for (const auto& k : keys()) {
    const std::string name = envName(k.name);
    // An empty variable counts as unset and leaves the value from the file or default.
    if (const char* text = std::getenv(name.c_str()); text && *text) k.fromText(s, name, text);
  }
  for (const auto& [key, text] : flags) {
    const Key* k = find(key);
    // An unknown flag is refused without a suggestion, unlike the file and the environment.
    if (!k) refuse("--" + key, "is not a setting");
    k->fromText(s, "--" + key, text);
  }
  // A company list is required from some layer; the default is empty.
  if (s.companies.empty())
    refuse("companies", "no company to serve: set 'companies = [1]' in the settings file, KORA_SERVE_COMPANIES or "
                        "--company");
  if (s.retryMaxSeconds < s.retryFirstSeconds)
    refuse("retry_max_seconds", "must not be less than retry_first_seconds (" + std::to_string(s.retryFirstSeconds) +
                                    ")");
  // Exactly one of the two files set is refused, naming the one that is missing.
  if (s.tlsCertFile.empty() != s.tlsKeyFile.empty())
    refuse(s.tlsCertFile.empty() ? "tls_cert_file" : "tls_key_file",
           "TLS needs both a certificate (tls_cert_file) and its key (tls_key_file)");
  std::set<int32_t> seen;
  // A company named twice is refused whichever layer named it.
  for (int32_t c : s.companies)
    if (!seen.insert(c).second) refuse("companies", "company " + std::to_string(c) + " is named twice");
  return s;
}

}  // namespace kora::cli
