// `resend --failed`: every document of a company whose latest picking order
// failed, sent again through one batch object.
#include <iostream>

#include "automation/date.h"
#include "batch_sender.h"
#include "claimed_send.h"
#include "command.h"
#include "dal/picking_order_state.h"
#include "documents.h"
#include "lease.h"
#include "reconcile_orders.h"
#include "send_many.h"
#include "session.h"

namespace kora::cli {

namespace {

// Before a failed document is sent again, its orders that may hide a live
// process are settled with the WMS: an order in 0 or 1 as reconcile does it,
// one in 99 only when its process turns out confirmed (its answer was lost).
// A document with a confirmed process, or one the WMS could not be asked
// about, is not sent: a process is never confirmed twice.
// An order in 0 or 1 younger than the minimum age may belong to a send that
// takes no lease (the ERP's, the batch entry's) and is left alone, and the
// document with it.
std::optional<SendOutcome> settleFirst(Reconciler& reconciler, ado::Connection& reader, int32_t company,
                                       const DocumentRef& doc, int minAge) {
  std::vector<std::string> confirmed, unknown;
  ExitCode unknownCode = ExitCode::Ok;
  for (const auto& order : listOrders(reader, OrderFilter::document(company, doc.numreg))) {
    const bool failed = dal::is(order.state, dal::PickingOrderState::Failed);
    if (!dal::isLive(order.state) && !failed) continue;
    if (dal::isLive(order.state)) {
      if (const int64_t age = orderAgeSeconds(reader, order.id); age < minAge) {
        SendOutcome outcome;
        outcome.kind = SendOutcome::Kind::Skipped;
        outcome.code = ExitCode::Ok;
        outcome.reason = "picking order " + std::to_string(order.id) + " in state " + std::to_string(order.state) +
                         " was recorded " + std::to_string(age) +
                         " s ago and its send may still be running: not sent";
        return outcome;
      }
    }
    const Settlement s =
        reconciler.settle(order, failed ? SettlePolicy::ConfirmedOnly : SettlePolicy::Full);
    if (s.decision == Settlement::Decision::Transmitted) {
      confirmed.push_back("picking order " + std::to_string(order.id) + ", master key " + order.masterKey);
    } else if (s.decision == Settlement::Decision::Left) {
      unknown.push_back("picking order " + std::to_string(order.id) + ", master key " + order.masterKey + ": " +
                        s.reason);
      unknownCode = worst(unknownCode, s.code());
    }
  }
  auto joined = [](const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : "; ") + i;
    return out;
  };
  SendOutcome outcome;
  outcome.kind = SendOutcome::Kind::Skipped;
  if (!confirmed.empty()) {
    outcome.code = ExitCode::Ok;
    outcome.reason = "the WMS holds its process confirmed (" + joined(confirmed) +
                     "): set to 2 (transmitted), not sent again";
    return outcome;
  }
  if (!unknown.empty()) {
    outcome.code = unknownCode;
    outcome.reason = "whether an earlier process reached the WMS is unknown (" + joined(unknown) +
                     "): not sent; try again once the WMS answers";
    return outcome;
  }
  return std::nullopt;
}

struct ResendOptions {
  int32_t company = 0;
  bool failed = false;
  std::string since;
};

ExitCode resendFailed(const GlobalOptions& globals, const ResendOptions& o) {
  std::optional<std::string> since;
  if (!o.since.empty()) since = automation::Date::parseIso(o.since)->toIso();
  ComponentSession session(globals);
  BatchSender sender(session.runtime, session.erp, *session.reader, o.company);
  if (!sender.wmsEnabled())
    throw failure("the WMS integration is not active for company " + std::to_string(o.company) + ": nothing sent");
  const auto documents = failedDocuments(*session.reader, o.company, since);
  if (documents.empty()) {
    std::cout << "No failed documents in company " << o.company << (since ? " dated from " + *since : "") << ".\n";
    return ExitCode::Ok;
  }
  std::cout << documents.size() << " failed document" << (documents.size() == 1 ? "" : "s") << " in company "
            << o.company << ".\n";
  Leases leases(session.opener(), LeaseOwner::self("command line"));
  const int minAge = settleMinAgeSeconds();
  Reconciler reconciler(session.erp, false);
  return sendMany(documents, [&](const DocumentRef& doc) {
    return sendClaimed(sender, leases, o.company, doc, Due::Resend, [&](const DocumentRef& claimed) {
      return settleFirst(reconciler, *session.reader, o.company, claimed, minAge);
    });
  });
}

}  // namespace

void addResendCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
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
  cmd->footer(
      "Before a document is sent again the WMS is asked about its picking orders in state 0, 1 or 99: one whose "
      "process the WMS holds confirmed (or picked) is set to 2 and the document is not sent again; when the WMS "
      "cannot be asked the document is skipped. "
      "Each send writes a new picking order with the next send number. One line per document, a progress line on "
      "standard error when it is a terminal, and a summary (sent, failed with reasons, skipped); Ctrl-C stops "
      "after the current document.\n"
      "Exit codes: 0 every document sent (or found sent); 1 the WMS refused or failed, or could not be asked about a "
      "document; 2 another failure; 64 bad usage; 130 stopped by Ctrl-C, 143 by SIGTERM, 129 by SIGHUP (after the "
      "summary). The worst code of the documents.\n"
      "Examples:\n  kora-wms resend --company 1 --failed\n  kora-wms resend --company 1 --failed --since 2026-12-01");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return resendFailed(globals, *o); }; });
}

}  // namespace kora::cli
