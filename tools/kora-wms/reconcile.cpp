// `reconcile`: picking orders left in state 0 or 1 by a send cut short, or
// every order of one document, are settled with what the WMS holds under
// their master keys. Orders whose document another sender holds, and orders
// too young to tell from a send still running, are left alone.
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "command.h"
#include "dal/picking_order_state.h"
#include "store/lease.h"
#include "console/progress.h"
#include "gateway/recorded_send.h"
#include "gateway/settlement_attempt.h"
#include "gateway/reconcile_orders.h"
#include "registration_number.h"
#include "gateway/session.h"
#include "gateway/settle_document.h"
#include "console/table.h"

namespace kora::cli {

namespace {

// olderThan is in minutes (default 10) and is turned into seconds for the filter.
struct ReconcileOptions {
  std::optional<int32_t> company;
  std::string numreg;
  int olderThan = 10;
  bool dryRun = false;
  bool json = false;
};

/// Orders not settled: left for a fault, and left alone on purpose.
struct Counts {
  size_t left = 0, deferred = 0;
  // One pass over the settlements. Everything that is neither Left nor Deferred counts as settled,
  // computed by callers as the total minus both counts.
  explicit Counts(const std::vector<Settlement>& done) {
    for (const auto& s : done) {
      if (s.decision == Settlement::Decision::Left) ++left;
      if (s.decision == Settlement::Decision::Deferred) ++deferred;
    }
  }
};

// The per-order "settled" flag uses the same rule as the totals, so the flags and the "settled"
// count agree. "wms" is null when no WMS state is held. newerNotLookedAt counts orders skipped for
// being too young. It is called with an empty list when nothing is found, so scripts get the same
// object shape.
void printJson(const std::vector<Settlement>& done, const ReconcileOptions& o, int64_t newer) {
  auto list = nlohmann::ordered_json::array();
  const Counts counts(done);
  for (const auto& s : done) {
    list.push_back({{"id", s.order.id},
                    {"company", s.order.company},
                    {"numreg", s.order.numreg},
                    {"sendNumber", s.order.sendNumber},
                    {"masterKey", s.order.masterKey},
                    {"recordedAt", s.recordedAt},
                    {"stateBefore", s.order.state},
                    {"wms", s.wms ? nlohmann::ordered_json(external::processStateName(*s.wms)) : nullptr},
                    {"stateAfter", s.stateAfter},
                    {"settled", s.decision != Settlement::Decision::Left && s.decision != Settlement::Decision::Deferred},
                    {"leftAlone", s.decision == Settlement::Decision::Deferred},
                    {"applied", s.applied},
                    {"decision", decisionText(s, o.dryRun)}});
  }
  nlohmann::ordered_json out{{"olderThanMinutes", o.olderThan},
                             {"dryRun", o.dryRun},
                             {"orders", list},
                             {"settled", done.size() - counts.left - counts.deferred},
                             {"left", counts.left},
                             {"leftAlone", counts.deferred},
                             {"newerNotLookedAt", newer}};
  std::cout << out.dump(2) << "\n";
}

// Example: 5 settlements, one Left and one Deferred, print "3 settled, 1 left unsettled, 1 left
// alone (a send may still be running)". A dry run says "would be settled" instead.
void printTable(const std::vector<Settlement>& done, bool dryRun, int64_t newer, int olderThan) {
  Table table({"ID", "COMPANY", "NUMREG", "MASTER KEY", "RECORDED", "STATE", "WMS", "DECISION"});
  const Counts counts(done);
  for (const auto& s : done) {
    table.add({std::to_string(s.order.id), std::to_string(s.order.company), s.order.numreg, s.order.masterKey,
               s.recordedAt, std::to_string(s.order.state), wmsText(s), decisionText(s, dryRun)});
  }
  table.print(std::cout);
  std::cout << "\nSummary: " << done.size() - counts.left - counts.deferred
            << (dryRun ? " would be settled, " : " settled, ") << counts.left << " left unsettled";
  if (counts.deferred) std::cout << ", " << counts.deferred << " left alone (a send may still be running)";
  std::cout << (dryRun ? " (dry run: nothing changed)" : "") << "\n";
  if (newer)
    std::cout << newer << " order" << (newer == 1 ? "" : "s") << " in state 0 or 1 recorded less than " << olderThan
              << " minute" << (olderThan == 1 ? "" : "s") << " ago not looked at: --older-than 0 includes them\n";
}

ExitCode runReconcile(const GlobalOptions& globals, const ReconcileOptions& o) {
  // A dry run opens the database read-only.
  ComponentSession session(globals, SchemaUse::OlderNoted, o.dryRun ? Access::ReadOnly : Access::ReadWrite);
  // Refused before any order is read: without the insertion-time column the age filter cannot
  // work.
  if (!hasInsertionTime(*session.reader))
    throw failure("WM10_ORDPREL has no " + std::string(kInsertionTimeColumn) +
                  " column, so the age of its picking orders is unknown: add the column (see "
                  "docs/command-line.md) before reconciling; nothing changed");
  UnsettledFilter filter;
  filter.company = o.company;
  if (!o.numreg.empty()) filter.numreg = parseRegistrationNumber(o.numreg);
  // Example: the default 10 minutes becomes 600 seconds.
  filter.olderThanSeconds = int64_t{o.olderThan} * 60;
  const auto orders = unsettledOrders(*session.reader, filter);
  // Counted with the same filter, so both summaries can say how many were skipped for age.
  const int64_t newer = newerUnsettledOrders(*session.reader, filter);
  if (orders.empty()) {
    if (o.json) {
      printJson({}, o, newer);
    } else if (filter.numreg) {
      // --numreg needs --company, so o.company is set whenever filter.numreg is.
      std::cout << "Document " << *filter.numreg << " of company " << *o.company
                << " has no picking order in state 0, 1, 2 or 99.\n";
    } else {
      std::cout << "No picking orders in state 0 or 1 older than " << o.olderThan << " minute"
                << (o.olderThan == 1 ? "" : "s") << (o.company ? " in company " + std::to_string(*o.company) : "")
                << ".\n";
      if (newer) std::cout << newer << " newer one" << (newer == 1 ? "" : "s") << " not looked at: --older-than 0 includes them\n";
    }
    return ExitCode::Ok;
  }
  // Leases came with schema version 2; an older database has none to respect.
  std::optional<Leases> leases;
  // leases stays empty on a schema older than 2, and settleDocument then gets a null pointer.
  if (session.schemaVersion >= 2) leases.emplace(session.opener(), LeaseOwner::self("reconcile"));
  // This minimum age is separate from --older-than, which cannot lower it.
  const int minAge = settleMinAgeSeconds();
  // A named document asks about its orders in 0, 1, 2 and 99; otherwise the Full policy is used.
  const SettlePolicy policy = filter.numreg ? SettlePolicy::Document : SettlePolicy::Full;
  Reconciler reconciler(session.erp, o.dryRun);
  std::vector<Settlement> done;
  {
    // The orders of each document are settled together, under one lease.
    std::vector<std::vector<const UnsettledOrder*>> documents;
    // Maps (company, numreg) to a slot in documents. try_emplace keeps the first slot, so each
    // document's orders are grouped, and documents keep the order of their first appearance. The
    // pointers stay valid because orders is const and unchanged.
    std::map<std::pair<int32_t, std::string>, size_t> index;
    for (const auto& u : orders) {
      auto [at, added] = index.try_emplace({u.order.company, u.order.numreg}, documents.size());
      if (added) documents.emplace_back();
      documents[at->second].push_back(&u);
    }
    // The bar goes to the terminal only; the table or JSON follows it.
    Progress progress(o.json ? 0 : documents.size());
    // A dry run changes nothing, the history included; an older schema has no history.
    std::optional<AttemptHistory> history;
    if (!o.dryRun && session.schemaVersion >= 3) history.emplace(*session.reader);
    const SenderIdentity who = SenderIdentity::commandLine();
    // settleDocument appends to done. The range from before to the end holds just this document's
    // settlements, and that range is what the history records along with the elapsed time.
    for (size_t i = 0; i < documents.size(); ++i) {
      progress.working(i, documents[i].front()->order.masterKey);
      const size_t before = done.size();
      const int64_t started = systemNowMs();
      settleDocument(reconciler, leases ? &*leases : nullptr, o.dryRun, documents[i], policy, minAge, done);
      if (history)
        recordQuietly(&*history, settlementAttempt(who, {done.begin() + static_cast<std::ptrdiff_t>(before), done.end()},
                                                   started, systemNowMs() - started));
    }
    progress.finish();
  }
  ExitCode result = ExitCode::Ok;
  // The exit code is the worst code among all settlements; with none it stays Ok.
  for (const auto& s : done) result = worst(result, s.code());
  if (o.json) {
    printJson(done, o, newer);
  } else {
    printTable(done, o.dryRun, newer, o.olderThan);
  }
  return result;
}

}  // namespace

void addReconcileCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<ReconcileOptions>();
  auto* cmd = app.add_subcommand(
      "reconcile", "Settle picking orders left in state 0 or 1 by a send cut short, with what the WMS holds");
  // Kept so that --numreg can require it.
  auto* company = cmd->add_option("--company", o->company, "Only this company's orders");
  cmd->add_option("--numreg", o->numreg,
                  "Settle one document: every order of it in state 0, 1, 2 or 99 is asked about, whatever its age "
                  "(needs --company)")
      ->needs(company);
  // The upper bound 525600 is the number of minutes in a 365-day year.
  cmd->add_option("--older-than", o->olderThan,
                  "Only orders recorded at least MINUTES ago (default 10), so that sends still running are left "
                  "alone; 0 takes every order in state 0 or 1")
      ->check(CLI::Range(0, 525600))
      ->type_name("MINUTES");
  cmd->add_flag("--dry-run", o->dryRun, "Ask the WMS and print the decisions, but change nothing (no void, no update)");
  cmd->add_flag("--json", o->json,
                "Print a JSON object for scripts: olderThanMinutes, dryRun, settled, left, and orders (objects with "
                "id, company, numreg, sendNumber, masterKey, recordedAt, stateBefore, wms, stateAfter, settled, "
                "applied, decision)");
  cmd->footer(
      "For each order the WMS is asked what it holds under the order's master key:\n"
      "  confirmed or picked  -> state 2 (transmitted): the process is live, it is never sent again\n"
      "  unknown or voided    -> state 99 (failed): safe to send again ('kora-wms resend --failed')\n"
      "  open (never confirmed) -> the process is voided in the WMS, then state 99\n"
      "With --numreg every order of the document in 0, 1, 2 or 99 is asked about: as above, and an order in 2 "
      "whose process the WMS holds voided -> state 7 (voided).\n"
      "Left alone, and counted: the orders of a document another sender (send, resend, serve) holds, and orders "
      "in 0 or 1 younger than KORA_SETTLE_MIN_AGE_S seconds (by default twice the WMS client's call deadline, "
      "120 s), since a send of the ERP or the batch entry may still be running; --older-than cannot lower it.\n"
      "  no answer, a refusal or garbage, a malformed master key, a company without the WMS -> the order is "
      "left as it is and the reason printed\n"
      "Each decision is printed and logged at Info with the master key. Orders are recorded with their time "
      "in WM10_DATAINS; a table without that column is refused.\n"
      "Exit codes: 0 every order settled or left alone (or none to settle); 1 some order left because the WMS gave no answer, "
      "refused or answered garbage; 2 some order left for another reason (malformed master key, company without "
      "the WMS, no WM10_DATAINS column) or any other failure; 64 bad usage.\n"
      "Examples:\n  kora-wms reconcile --company 1 --dry-run\n  kora-wms reconcile --company 1 --numreg 1000001");
  // As with the other commands, parsing only stores the work; main runs it after parsing.
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return runReconcile(globals, *o); }; });
}

}  // namespace kora::cli
