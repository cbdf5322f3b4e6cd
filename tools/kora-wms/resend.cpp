// `resend --failed`: every document of a company whose latest picking order
// failed, sent again through one batch object.
#include <iostream>

#include "automation/date.h"
#include "gateway/batch_sender.h"
#include "gateway/claimed_send.h"
#include "command.h"
#include "dal/picking_order_state.h"
#include "store/documents.h"
#include "store/history_view.h"
#include "store/lease.h"
#include "gateway/reconcile_orders.h"
#include "gateway/settle_first.h"
#include "gateway/recorded_send.h"
#include "gateway/send_many.h"
#include "gateway/session.h"

namespace kora::cli {

namespace {

// failed is a required flag. An empty since applies no date filter.
struct ResendOptions {
  int32_t company = 0;
  bool failed = false;
  std::string since;
  BatchOptions batch;
};

// Why a failed document would be sent again: its failed order and the
// reason its latest failed attempt gave.
std::string whyResent(ado::Connection& reader, AttemptHistory& history, int32_t company, const DocumentRef& doc) {
  // The last order listed is taken as the latest. With no order listed, the generic wording is
  // used.
  const auto orders = listOrders(reader, OrderFilter::document(company, doc.numreg));
  std::string why = orders.empty() ? std::string("its latest picking order failed")
                                   : "its latest picking order " + std::to_string(orders.back().id) + " failed (state " +
                                         std::to_string(orders.back().state) + ")";
  // Appends the time and reason of the latest failed attempt in the history when it has one.
  if (auto failed = history.latestFailure(company, doc.numreg))
    return why + "; at " + utcText(failed->startedMs) + ": " + failed->reason;
  return why;
}

ExitCode resendFailed(const GlobalOptions& globals, const ResendOptions& o) {
  std::optional<std::string> since;
  // since was already checked by the option's validator; parsing and re-rendering it gives the
  // text that failedDocuments and the summary label receive.
  if (!o.since.empty()) since = automation::Date::parseIso(o.since)->toIso();
  ComponentSession session(globals);
  BatchSender sender(session.runtime, session.erp, *session.reader, o.company);
  // Checked before any document is listed, so an inactive company sends nothing.
  if (!sender.wmsEnabled())
    throw failure("the WMS integration is not active for company " + std::to_string(o.company) + ": nothing sent");
  const auto documents = failedDocuments(*session.reader, o.company, since);
  Leases leases(session.opener(), LeaseOwner::self("command line"));
  const int minAge = settleMinAgeSeconds();
  Reconciler reconciler(session.erp, false);
  AttemptHistory history(*session.reader);
  const SenderIdentity who = SenderIdentity::commandLine();
  // Each document goes through three nested layers. recordedSend writes the attempt into the
  // history. sendClaimed claims the document under a lease with Due::Resend. Its innermost
  // callback receives the claimed document and settles that document's earlier orders through the
  // reconciler, using minAge.
  return sendMany(
      {"resend --failed", "failed", since ? " dated from " + *since : "", o.company, o.batch},
      documents,
      [&](const DocumentRef& doc) {
        return recordedSend(&history, who, "resend", o.company, doc, [&] {
          return sendClaimed(sender, leases, o.company, doc, Due::Resend, [&](const DocumentRef& claimed) {
            return settleFirst(reconciler, *session.reader, o.company, claimed, minAge);
          });
        });
      },
      [&](const DocumentRef& doc) { return whyResent(*session.reader, history, o.company, doc); });
}

}  // namespace

void addResendCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  // The options live in a shared_ptr so the callbacks below keep them alive after this function
  // returns.
  auto o = std::make_shared<ResendOptions>();
  auto* cmd = app.add_subcommand(
      "resend", "Send again every document of a company whose latest picking order failed (state 99)");
  cmd->add_option("--company", o->company, "Company code")->required();
  cmd->add_flag("--failed", o->failed, "Documents whose latest picking order is in state 99 (required)")->required();
  cmd->add_option("--since", o->since, "Only documents dated on or after DATE (YYYY-MM-DD, the document date)")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            std::optional<automation::Date> date;
            try {
              date = automation::Date::parseIso(value);
            } catch (const automation::Error&) {
            }
            if (!date || value.size() != 10) return "--since takes a date as YYYY-MM-DD, e.g. --since 2026-12-01";
            return {};
          },
          "DATE"));
  addBatchOptions(*cmd, o->batch);
  cmd->footer(
      "Before a document is sent again the WMS is asked about its picking orders in state 0, 1 or 99: one whose "
      "process the WMS holds confirmed (or picked) is set to 2 and the document is not sent again; when the WMS "
      "cannot be asked the document is skipped. "
      "Each send writes a new picking order with the next send number. One line per document, a progress line on "
      "standard error when it is a terminal, and a summary (sent, failed with reasons, skipped); Ctrl-C stops "
      "after the current document.\n"
      + std::string(kBatchExitCodesHelp) + "\n"
      + std::string(kBatchJsonHelp) + "\n"
      "Examples:\n  kora-wms resend --company 1 --failed --dry-run\n"
      "  kora-wms resend --company 1 --failed --since 2026-12-01 --limit 50");
  // Parsing only stores what to run; resendFailed runs later, through selected.
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return resendFailed(globals, *o); }; });
}

}  // namespace kora::cli
