/*
 * Runs a command over many documents of one company. It applies --limit, then either lists what a
 * dry run would send or sends each document in turn. It finally prints either a plain summary or
 * one JSON object and chooses the exit code. sendEach owns the interrupt guard, the progress line
 * and the link breaker, and feeds each outcome into a BatchTally. The summary, grouped reasons and
 * exit code are all read from that tally. Per-document JSON entries are collected in a list that
 * printJson places under "documents".
 */
#include "gateway/send_many.h"

#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "store/attempt_history.h"
#include "gateway/batch_tally.h"
#include "store/history_view.h"
#include "console/interrupt.h"
#include "gateway/outcome_json.h"
#include "store/picking_orders.h"
#include "console/progress.h"
#include "console/shown.h"

namespace kora::cli {

namespace {

// At most this many labels are printed per reason group; the rest are only counted.
constexpr size_t kLabelsPerGroup = 10;

std::string plural(size_t n, const std::string& word) {
  // Example: plural(1, "document") is "1 document", plural(3, "document") is "3 documents".
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string labels(const std::vector<DocumentRef>& documents) {
  std::string out;
  for (size_t i = 0; i < documents.size() && i < kLabelsPerGroup; ++i)
    out += (i ? ", " : "") + documentLabel(documents[i]);
  // Example: 13 documents print 10 labels followed by " and 3 more".
  if (documents.size() > kLabelsPerGroup) out += " and " + std::to_string(documents.size() - kLabelsPerGroup) + " more";
  return out;
}

void printGroups(const BatchTally& tally, SendOutcome::Kind kind, const char* heading) {
  bool first = true;
  for (const auto& g : tally.groups()) {
    if (g.kind != kind) continue;
    // The heading is printed once, before the first group of the wanted kind, and not at all when
    // there is none.
    if (first) std::cout << heading << "\n";
    first = false;
    // A lone document fits on one line; larger groups show a count, then their labels on an
    // indented line.
    if (g.documents.size() == 1)
      std::cout << "  " << documentLabel(g.documents.front()) << ": " << g.reason << "\n";
    else
      std::cout << "  " << plural(g.documents.size(), "document") << ": " << g.reason << "\n    "
                << labels(g.documents) << "\n";
  }
}

/// Why the run stopped before the end; empty when it did not.
struct Stop {
  std::string code;  ///< "link-down", "credentials-refused", "no-password", "signal"
  std::string text;
};

// Any verdict other than refused credentials or an unusable password stops as link-down.
std::string linkStopCode(LinkVerdict verdict) {
  switch (verdict) {
    case LinkVerdict::CredentialsRefused: return std::string(reason::kCredentialsRefused);
    case LinkVerdict::PasswordUnusable: return std::string(reason::kNoPassword);
    default: return std::string(reason::kLinkDown);
  }
}

}  // namespace

void addBatchOptions(CLI::App& cmd, BatchOptions& o) {
  cmd.add_flag("--dry-run", o.dryRun,
               "List the documents that would be sent and why; nothing is sent, claimed or written");
  // CLI::PositiveNumber rules out 0, so a given limit is at least 1.
  cmd.add_option("--limit", o.limit, "Send only the first N documents (oldest registration numbers first)")
      ->check(CLI::PositiveNumber);
  // capture_default_str shows the field's current value, the BatchOptions default, in the help
  // text.
  cmd.add_option("--max-link-failures", o.maxLinkFailures,
                 "Stop after K documents in a row fail because of the WMS link (cannot be reached, login refused), "
                 "leaving the rest not attempted; 0 never stops (an unusable stored password stops at once)")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  cmd.add_flag("--json", o.json,
               "Print one JSON object on standard output in place of the lines (its shape is below); errors "
               "still go to standard error");
}

namespace {

// --dry-run: each document with why it would be sent.
void listWouldSend(const BatchOptions& o, const std::vector<DocumentRef>& documents, const DueReason& dueReason,
                   nlohmann::ordered_json& list) {
  for (const auto& doc : documents) {
    // dueReason is called once per document, in both the JSON and the line form.
    const std::string why = dueReason(doc);
    if (o.json)
      list.push_back({{"numreg", std::to_string(doc.numreg)}, {"documentCode", doc.documentCode},
                      {"result", "would-send"}, {"reasonCode", nullptr}, {"reason", why}, {"pickingOrder", nullptr}});
    else
      std::cout << documentLabel(doc) << " would be sent: " << why << "\n";
  }
  // In JSON mode this count appears instead as counts.wouldSend.
  if (!o.json) std::cout << "\nSummary: " << documents.size() << " would be sent (dry run: nothing sent or written)\n";
}

void sayOutcome(Progress& progress, const DocumentRef& doc, const SendOutcome& outcome) {
  switch (outcome.kind) {
    // Sent and Failed outcomes are expected to carry the picking order they wrote; Skipped ones
    // print only the reason.
    case SendOutcome::Kind::Sent: progress.line(documentLabel(doc) + " sent: " + orderText(*outcome.order)); break;
    case SendOutcome::Kind::Failed:
      progress.line(documentLabel(doc) + " failed: " + outcome.reason + "; " + orderText(*outcome.order));
      break;
    case SendOutcome::Kind::Skipped: progress.line(documentLabel(doc) + " skipped: " + outcome.reason); break;
  }
}

// Sends each document in turn until the end, a signal, or the link breaker
// opening; gives why it stopped early, if it did.
std::optional<Stop> sendEach(const BatchOptions& o, const std::vector<DocumentRef>& documents,
                             const SendStep& sendOne, BatchTally& tally, nlohmann::ordered_json& list) {
  std::optional<Stop> stop;
  InterruptGuard interrupt;
  Progress progress(documents.size());
  LinkBreaker breaker(o.maxLinkFailures);
  for (const auto& doc : documents) {
    // The check comes before each send, so a signal lets the current document finish and leaves
    // the rest not attempted.
    if (InterruptGuard::requested()) {
      stop = Stop{"signal", std::string("stopped by ") + InterruptGuard::signalName()};
      break;
    }
    // tally.done() is the number finished so far, used as the progress position.
    progress.working(tally.done(), documentLabel(doc));
    const SendOutcome outcome = sendOne(doc);
    tally.add(doc, outcome);
    if (o.json)
      list.push_back(outcomeJson(doc, outcome));
    else
      sayOutcome(progress, doc, outcome);
    // Only outcomes that linkEvidence classifies feed the breaker; record returns true when the
    // breaker opens, which ends the loop after the current document.
    if (auto verdict = linkEvidence(outcome); verdict && breaker.record(*verdict)) {
      const LinkVerdict cause = breaker.cause();
      // An unusable password gets no failure count in its text, since it stops the run at its
      // first occurrence.
      stop = Stop{linkStopCode(cause),
                  cause == LinkVerdict::PasswordUnusable
                      ? linkVerdictText(cause)
                      : linkVerdictText(cause) + " (" + plural(breaker.consecutiveFailures(), "link failure") +
                            " in a row); run again once it answers"};
      break;
    }
  }
  // A signal during the last document stops nothing.
  if (!stop && InterruptGuard::requested() && tally.done() < documents.size())
    stop = Stop{"signal", std::string("stopped by ") + InterruptGuard::signalName()};
  progress.finish();
  return stop;
}

// found counts documents before --limit, taken after it; notAttempted is taken minus done.
struct RunTotals {
  size_t found = 0, taken = 0, notAttempted = 0;
  int64_t startedMs = 0;
  ExitCode result = ExitCode::Ok;
};

void printJson(const BatchRun& run, const BatchTally& tally, const std::optional<Stop>& stop, const RunTotals& t,
               nlohmann::ordered_json list) {
  const BatchOptions& o = run.options;
  auto reasons = nlohmann::ordered_json::array();
  for (const auto& g : tally.groups()) {
    auto numregs = nlohmann::ordered_json::array();
    for (const auto& d : g.documents) numregs.push_back(std::to_string(d.numreg));
    // A group without a reason code gets null rather than an empty string.
    reasons.push_back({{"result", resultName(g.kind)},
                       {"reasonCode", g.reasonCode.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(g.reasonCode)},
                       {"reason", g.reason},
                       {"count", g.documents.size()},
                       {"numregs", numregs}});
  }
  nlohmann::ordered_json out{
      {"command", run.command},
      {"company", run.company},
      {"dryRun", o.dryRun},
      {"startedAt", utcText(t.startedMs)},
      {"finishedAt", utcText(systemNowMs())},
      {"found", t.found},
      {"limit", o.limit ? nlohmann::ordered_json(*o.limit) : nlohmann::ordered_json(nullptr)},
      {"documents", std::move(list)},
      {"counts", {{"sent", tally.sent()}, {"failed", tally.failed()}, {"skipped", tally.skipped()},
                  {"notAttempted", t.notAttempted}, {"wouldSend", o.dryRun ? t.taken : 0}}},
      {"stopped", stop ? nlohmann::ordered_json{{"code", stop->code}, {"reason", stop->text}}
                       : nlohmann::ordered_json(nullptr)},
      {"reasons", reasons},
      {"exitCode", static_cast<int>(t.result)}};
  // Flushed so the whole object is written before the exit code is returned.
  std::cout << out.dump(2) << "\n" << std::flush;
}

void printSummary(const BatchTally& tally, const std::optional<Stop>& stop, size_t notAttempted) {
  std::cout << "\nSummary: " << tally.sent() << " sent, " << tally.failed() << " failed, " << tally.skipped()
            << " skipped";
  // The not-attempted count is followed by the stop's text, which says why the run ended early.
  if (notAttempted) std::cout << ", " << notAttempted << " not attempted (" << (stop ? stop->text : "") << ")";
  std::cout << "\n";
  printGroups(tally, SendOutcome::Kind::Failed, "Failed:");
  printGroups(tally, SendOutcome::Kind::Skipped, "Skipped (no picking order written):");
  std::cout << std::flush;
}

}  // namespace

ExitCode sendMany(const BatchRun& run, std::vector<DocumentRef> documents, const SendStep& sendOne,
                  const DueReason& dueReason) {
  const BatchOptions& o = run.options;
  RunTotals totals;
  totals.startedMs = systemNowMs();
  totals.found = documents.size();
  // Example: 10 found with --limit 4 keeps the first 4; found stays 10 and taken becomes 4.
  if (o.limit && documents.size() > *o.limit) documents.resize(*o.limit);
  totals.taken = documents.size();
  auto list = nlohmann::ordered_json::array();

  if (!o.json) {
    // Only the line form returns early when nothing is found; with --json an object with empty
    // lists is still printed.
    if (totals.found == 0) {
      std::cout << "No " << run.which << " documents in company " << run.company << run.scope << ".\n";
      return ExitCode::Ok;
    }
    std::cout << plural(totals.found, run.which + " document") << " in company " << run.company << run.scope;
    if (documents.size() < totals.found) std::cout << "; the first " << documents.size() << " taken (--limit)";
    std::cout << (o.dryRun ? " (dry run: nothing is sent or written)" : "") << ".\n";
  }

  BatchTally tally;
  std::optional<Stop> stop;
  if (o.dryRun)
    listWouldSend(o, documents, dueReason, list);
  else
    stop = sendEach(o, documents, sendOne, tally, list);

  // Example: 4 taken and the breaker opening after the second document leaves 2 not attempted.
  totals.notAttempted = o.dryRun ? 0 : documents.size() - tally.done();
  totals.result = tally.exitCode();
  // A link stop overrides the tally's code with WmsFailed, so 1 wins over 2; a signal stop is
  // handled by the next line.
  if (stop && stop->code != "signal") totals.result = ExitCode::WmsFailed;
  // During a real run an interrupt replaces whatever code was chosen above; a dry run ignores it.
  if (!o.dryRun && InterruptGuard::requested()) totals.result = InterruptGuard::exitCode();

  if (o.json) {
    printJson(run, tally, stop, totals, std::move(list));
    return totals.result;
  }
  // A dry run's lines were already printed by listWouldSend, and it exits Ok.
  if (o.dryRun) return ExitCode::Ok;
  printSummary(tally, stop, totals.notAttempted);
  return totals.result;
}

std::string documentLabel(const DocumentRef& document) {
  // Gives for example "1000001 (DDT)"; the document code goes through shown() first.
  return std::to_string(document.numreg) + " (" + shown(document.documentCode) + ")";
}

std::string orderText(const PickingOrder& order) {
  return "picking order " + std::to_string(order.id) + ", send " + std::to_string(order.sendNumber) +
         ", master key " + order.masterKey + ", state " + std::to_string(order.state) + " (" +
         std::string(stateName(order.state)) + ")";
}

}  // namespace kora::cli
