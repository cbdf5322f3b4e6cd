/*
 * Converts between milliseconds since 1970 and UTC text, and renders attempt records as JSON
 * objects or as table rows. Both renderings write times with utcText, and parseUtc reads time
 * limits from the command line, throwing a usage error that names the option.
 */
#include "store/history_view.h"

#include <ctime>
#include <cstdio>

#include "console/exit_codes.h"
#include "console/shown.h"
#include "console/table.h"

namespace kora::cli {

std::string utcText(int64_t ms) {
  // For 1000123 ms, seconds is 1000 and the millisecond part is 123: "1970-01-01T00:16:40.123Z".
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

int64_t parseUtc(const std::string& text, const std::string& option) {
  std::tm tm{};
  int consumed = 0;
  const bool dateOnly = text.size() == 10 &&
                        std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &consumed) == 3;
  const bool dateTime = !dateOnly && text.size() == 19 &&
                        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) == 6;
  if ((!dateOnly && !dateTime) || consumed != static_cast<int>(text.size()) || tm.tm_mon < 1 || tm.tm_mon > 12 ||
      tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
    throw usage(option + " takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (UTC), not '" + shown(text) + "'");
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC, unlike mktime, which would apply the local zone.
  return static_cast<int64_t>(timegm(&tm)) * 1000;
}

nlohmann::ordered_json attemptJson(const Attempt& a) {
  // Empty strings and absent optionals become JSON null, and numreg is written as a string, which
  // keeps all 64 bits for readers that hold numbers as doubles.
  return {{"id", a.id},
          {"startedAt", utcText(a.startedMs)},
          {"durationMs", a.durationMs},
          {"company", a.company},
          {"numreg", std::to_string(a.numreg)},
          {"pickingOrder", a.orderId ? nlohmann::ordered_json(*a.orderId) : nullptr},
          {"sender", senderName(a.sender)},
          {"instance", a.instance},
          {"user", a.user.empty() ? nullptr : nlohmann::ordered_json(a.user)},
          {"action", a.action},
          {"outcome", outcomeName(a.outcome)},
          {"wmsStep", a.wmsStep.empty() ? nullptr : nlohmann::ordered_json(a.wmsStep)},
          {"wmsError", a.wmsError ? nlohmann::ordered_json(*a.wmsError) : nullptr},
          {"reasonCode", a.reasonCode.empty() ? nullptr : nlohmann::ordered_json(a.reasonCode)},
          {"reason", a.reason}};
}

void printAttempts(const std::vector<Attempt>& attempts, std::ostream& out) {
  Table table({"STARTED (UTC)", "MS", "COMPANY", "NUMREG", "ORDER", "BY", "ACTION", "OUTCOME", "WHY"});
  for (const auto& a : attempts) {
    // For example "service main (ops)"; the parenthesised user appears only when one is recorded.
    std::string by = std::string(senderName(a.sender)) + " " + a.instance + (a.user.empty() ? "" : " (" + a.user + ")");
    std::string why = a.reasonCode;
    // A WMS step replaces the reason code: step "submit", error 42 and reason "timeout" give
    // "submit error 42: timeout", which is then cut to 200 characters for the table.
    if (!a.wmsStep.empty()) why = a.wmsStep + (a.wmsError ? " error " + std::to_string(*a.wmsError) : "");
    if (!a.reason.empty()) why += (why.empty() ? "" : ": ") + a.reason;
    table.add({utcText(a.startedMs), std::to_string(a.durationMs), std::to_string(a.company), std::to_string(a.numreg),
               a.orderId ? std::to_string(*a.orderId) : "-", by, a.action, std::string(outcomeName(a.outcome)),
               shown(why, 200)});
  }
  table.print(out);
}

}  // namespace kora::cli
