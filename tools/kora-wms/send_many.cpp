/*
 * Runs a caller-supplied send step over a list of documents, one at a time. Each step's outcome is
 * counted as sent, failed or skipped, a line is printed per document, and the exit code is folded
 * with worst. A pending signal ends the loop between documents. The summary then lists failures
 * and skips with their reasons, plus how many documents were not attempted. documentLabel and
 * orderText build the texts these lines use.
 */
#include "send_many.h"

#include <iostream>

#include "interrupt.h"
#include "picking_orders.h"
#include "progress.h"
#include "shown.h"

namespace kora::cli {

std::string documentLabel(const DocumentRef& document) {
  return std::to_string(document.numreg) + " (" + shown(document.documentCode) + ")";
}

std::string orderText(const PickingOrder& order) {
  return "picking order " + std::to_string(order.id) + ", send " + std::to_string(order.sendNumber) +
         ", master key " + order.masterKey + ", state " + std::to_string(order.state) + " (" +
         std::string(stateName(order.state)) + ")";
}

ExitCode sendMany(const std::vector<DocumentRef>& documents, const SendStep& sendOne) {
  InterruptGuard interrupt;
  Progress progress(documents.size());
  std::vector<std::string> failed, skipped;
  size_t sent = 0, done = 0;
  ExitCode result = ExitCode::Ok;
  for (const auto& doc : documents) {
    // Checked only between documents, so the document under way always finishes.
    if (InterruptGuard::requested()) break;
    progress.working(done, documentLabel(doc));
    const SendOutcome outcome = sendOne(doc);
    ++done;
    // The exit code is folded with worst as each document is done.
    result = worst(result, outcome.code);
    switch (outcome.kind) {
      case SendOutcome::Kind::Sent:
        ++sent;
        progress.line(documentLabel(doc) + " sent: " + orderText(*outcome.order));
        break;
      case SendOutcome::Kind::Failed:
        failed.push_back(documentLabel(doc) + ": " + outcome.reason);
        progress.line(documentLabel(doc) + " failed: " + outcome.reason + "; " + orderText(*outcome.order));
        break;
      case SendOutcome::Kind::Skipped:
        skipped.push_back(documentLabel(doc) + ": " + outcome.reason);
        progress.line(documentLabel(doc) + " skipped: " + outcome.reason);
        break;
    }
  }
  progress.finish();
  std::cout << "\nSummary: " << sent << " sent, " << failed.size() << " failed, " << skipped.size() << " skipped";
  // done counts documents attempted: with 10 listed and a stop after 4, this prints "6 not
  // attempted".
  if (done < documents.size()) std::cout << ", " << documents.size() - done << " not attempted (stopped by "
                                                << InterruptGuard::signalName() << ")";
  std::cout << "\n";
  if (!failed.empty()) {
    std::cout << "Failed:\n";
    for (const auto& f : failed) std::cout << "  " << f << "\n";
  }
  if (!skipped.empty()) {
    std::cout << "Skipped (no picking order written):\n";
    for (const auto& s : skipped) std::cout << "  " << s << "\n";
  }
  std::cout << std::flush;
  // A requested stop sets the exit code, replacing the worst of the documents.
  if (InterruptGuard::requested()) return InterruptGuard::exitCode();
  return result;
}

}  // namespace kora::cli
