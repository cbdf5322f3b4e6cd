#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/attempt_history.h"

namespace kora::cli {

/// "2026-12-13T14:05:09.123Z" for milliseconds since 1970 (UTC).
std::string utcText(int64_t ms);
/// Milliseconds since 1970 of "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" (UTC);
/// a usage error naming `option` otherwise.
int64_t parseUtc(const std::string& text, const std::string& option);

/// One attempt as a JSON object (the history's and the status's --json).
nlohmann::ordered_json attemptJson(const Attempt& a);
/// The attempts as a table, oldest first.
void printAttempts(const std::vector<Attempt>& attempts, std::ostream& out);

}  // namespace kora::cli
