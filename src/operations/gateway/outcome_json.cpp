/*
 * Renders picking orders and send outcomes as JSON objects for command output. ordered_json keeps
 * the keys in the order they are written, and outcomeJson nests orderJson for the order the send
 * wrote.
 */
#include "gateway/outcome_json.h"

namespace kora::cli {

namespace {

// An empty string becomes JSON null, so reasonCode and reason are null for a sent document.
nlohmann::ordered_json textOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

nlohmann::ordered_json orderJson(const PickingOrder& o) {
  return {{"id", o.id},
          {"company", o.company},
          {"numreg", o.numreg},
          {"sendNumber", o.sendNumber},
          {"masterKey", o.masterKey},
          {"process", o.process},
          {"state", o.state},
          {"stateName", stateName(o.state)}};
}

const char* resultName(SendOutcome::Kind kind) {
  switch (kind) {
    case SendOutcome::Kind::Sent: return "sent";
    case SendOutcome::Kind::Failed: return "failed";
    case SendOutcome::Kind::Skipped: break;
  }
  // After the switch, so Skipped and any value outside the enumerators read "skipped".
  return "skipped";
}

nlohmann::ordered_json outcomeJson(const DocumentRef& document, const SendOutcome& outcome) {
  // numreg is written as a string, and pickingOrder is null when the send wrote no order.
  return {{"numreg", std::to_string(document.numreg)},
          {"documentCode", document.documentCode},
          {"result", resultName(outcome.kind)},
          {"reasonCode", textOrNull(outcome.reasonCode)},
          {"reason", textOrNull(outcome.reason)},
          {"pickingOrder", outcome.order ? orderJson(*outcome.order) : nlohmann::ordered_json(nullptr)}};
}

}  // namespace kora::cli
