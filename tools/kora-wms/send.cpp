// `send`: one registered document by its registration number, or every
// pending document of a company, through the component's batch class.
#include <iostream>

#include "gateway/batch_sender.h"
#include "gateway/claimed_send.h"
#include "command.h"
#include "dal/picking_order_state.h"
#include "store/documents.h"
#include "gateway/outcome_json.h"
#include "store/lease.h"
#include "store/picking_orders.h"
#include "gateway/recorded_send.h"
#include "registration_number.h"
#include "gateway/send_many.h"
#include "gateway/session.h"

namespace kora::cli {

namespace {

// numreg stays text until sendOne parses it, so a bad number gives a usage error. doc, when given,
// replaces the stored document type.
struct SendOptions {
  int32_t company = 0;
  std::string numreg;
  bool pending = false;
  std::string doc;
  bool force = false;
  BatchOptions batch;  ///< --pending only, but --json
};

// Refuses a document whose earlier send may still be running or may have
// reached the WMS (an order in 0 or 1: settled by reconcile, never forced),
// and, unless forced, one that counts as sent.
void checkNotSentBefore(ado::Connection& reader, int32_t company, int64_t numreg, bool force) {
  const std::string document = "document " + std::to_string(numreg);
  for (const auto& order : listOrders(reader, OrderFilter::document(company, numreg))) {
    if (dal::isLive(order.state))
      throw failure(document + " has picking order " + std::to_string(order.id) + " still in state " +
                    std::to_string(order.state) + ": a send of it is under way, or was cut short and may have "
                    "reached the WMS; settle it with 'kora-wms reconcile --company " + std::to_string(company) +
                    " --numreg " + std::to_string(numreg) + "'");
    if (!force && dal::countsAsSent(order.state))
      throw failure(document + " counts as sent (picking order " + std::to_string(order.id) + " in state " +
                    std::to_string(order.state) + "): void it first, or pass --force to send it again");
  }
}

// hasWmsSettings only chooses the wording, telling a missing WM00_CONFIG row apart from an
// inactive flag.
void requireWms(BatchSender& sender, ado::Connection& reader, int32_t company) {
  if (sender.wmsEnabled()) return;
  throw failure("the WMS integration is not active for company " + std::to_string(company) +
                (hasWmsSettings(reader, company) ? " (WM00_FLGWMSATTIVO is not 1 in WM00_CONFIG)"
                                                 : " (it has no WM00_CONFIG row)") +
                ": nothing sent");
}

ExitCode sendOne(const GlobalOptions& globals, const SendOptions& o) {
  // Parsed before the session is opened, so a bad --numreg fails without touching the database.
  const int64_t numreg = parseRegistrationNumber(o.numreg);
  ComponentSession session(globals);
  BatchSender sender(session.runtime, session.erp, *session.reader, o.company);
  requireWms(sender, *session.reader, o.company);
  auto found = findDocument(*session.reader, o.company, numreg);
  if (!found)
    throw failure("company " + std::to_string(o.company) + " has no document with registration number " +
                  std::to_string(numreg) + ": check --company and --numreg");
  DocumentRef doc = *found;
  if (!o.doc.empty()) doc.documentCode = o.doc;
  // Runs before the claim; sendClaimed can still skip a document that another sender took or sent
  // meanwhile.
  checkNotSentBefore(*session.reader, o.company, numreg, o.force);

  Leases leases(session.opener(), LeaseOwner::self("command line"));
  AttemptHistory history(*session.reader);
  const SendOutcome outcome = recordedSend(&history, SenderIdentity::commandLine(), "send", o.company, doc, [&] {
    // force selects ForcedSend over FirstSend for the claim.
    return sendClaimed(sender, leases, o.company, doc, o.force ? Due::ForcedSend : Due::FirstSend);
  });
  // The JSON is printed before any error is thrown, so it appears on failure too. Only Sent gives
  // Ok; any other kind exits with the outcome's code.
  if (o.batch.json) {
    const ExitCode code = outcome.kind == SendOutcome::Kind::Sent ? ExitCode::Ok : outcome.code;
    nlohmann::ordered_json out{{"command", "send"}, {"company", o.company}};
    out.update(outcomeJson(doc, outcome));
    out["exitCode"] = static_cast<int>(code);
    std::cout << out.dump(2) << "\n" << std::flush;
    if (code == ExitCode::Ok) return code;
    throw CliError(code, "document " + std::to_string(numreg) + " was not sent: " + outcome.reason);
  }
  switch (outcome.kind) {
    case SendOutcome::Kind::Sent:
      std::cout << documentLabel(doc) << " sent: " << orderText(*outcome.order) << "\n";
      return ExitCode::Ok;
    case SendOutcome::Kind::Failed:
      std::cout << documentLabel(doc) << " failed: " << orderText(*outcome.order) << "\n" << std::flush;
      throw CliError(outcome.code, "document " + std::to_string(numreg) + " was not sent: " + outcome.reason);
    case SendOutcome::Kind::Skipped:
      // Skipped wrote no picking order and falls through to the lines after the switch.
      break;
  }
  std::cout << documentLabel(doc) << " not sent: no picking order written\n" << std::flush;
  // No longer due: say what another send left, as a first try would.
  if (outcome.elsewhere == SendOutcome::Elsewhere::NoLongerDue)
    checkNotSentBefore(*session.reader, o.company, numreg, o.force);
  throw failure("document " + std::to_string(numreg) + " was not sent: " + outcome.reason);
}

ExitCode sendPending(const GlobalOptions& globals, const SendOptions& o) {
  ComponentSession session(globals);
  BatchSender sender(session.runtime, session.erp, *session.reader, o.company);
  requireWms(sender, *session.reader, o.company);
  // Each pending document is claimed with Due::New.
  const auto documents = pendingDocuments(*session.reader, o.company);
  Leases leases(session.opener(), LeaseOwner::self("command line"));
  AttemptHistory history(*session.reader);
  const SenderIdentity who = SenderIdentity::commandLine();
  return sendMany(
      {"send --pending", "pending", "", o.company, o.batch}, documents,
      [&](const DocumentRef& doc) {
        return recordedSend(&history, who, "send", o.company, doc,
                            [&] { return sendClaimed(sender, leases, o.company, doc, Due::New); });
      },
      [](const DocumentRef& doc) {
        // A fixed explanation: these documents have no picking order yet and their type is sent
        // automatically.
        return "no picking order yet, and type " + doc.documentCode + " is sent automatically (WM02_INDINVIO 0)";
      });
}

}  // namespace

void addSendCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<SendOptions>();
  auto* cmd = app.add_subcommand(
      "send",
      "Send a registered document to the WMS through the batch class, or every pending document of a company");
  cmd->add_option("--company", o->company, "Company code")->required();
  auto* numreg = cmd->add_option("--numreg", o->numreg, "Registration number of the document (DO11_NUMREG_CO99)");
  auto* pending = cmd->add_flag(
      "--pending", o->pending,
      "Send every new document: registered, of a type configured to be sent automatically (WM02_INDINVIO 0), "
      "and without any picking order (a failed one is for 'resend --failed', a voided one is never sent on its "
      "own)");
  auto* doc = cmd->add_option("--doc", o->doc, "Document type code to send it as (default: the stored DO11_DOCUM_MG36)");
  auto* force = cmd->add_flag("--force", o->force,
                              "Send even a document that counts as sent (a picking order in state 2 or 5). An order "
                              "still in state 0 or 1 is never overridden: settle it with 'kora-wms reconcile "
                              "--company N --numreg R'");
  addBatchOptions(*cmd, o->batch);
  // The batch-only options require --pending. --json is left out of this list, so it works for one
  // document as well.
  for (const char* batchOnly : {"--dry-run", "--limit", "--max-link-failures"}) cmd->get_option(batchOnly)->needs(pending);
  // --numreg and --pending exclude each other, and --doc and --force need --numreg. The callback
  // refuses the case where neither --numreg nor --pending is given.
  numreg->excludes(pending);
  doc->needs(numreg);
  force->needs(numreg);
  // The substr drops the exit-code help text up to and including its first ": ", so that text can
  // follow the "Exit codes for --pending: " prefix.
  cmd->footer(
      "Prints the outcome and the picking order written; when nothing was sent, the reason (type not configured, "
      "a warehouse outside the WMS, no goods rows). --pending prints one line per document, a progress line on "
      "standard error when it is a terminal, and a summary; Ctrl-C stops after the current document. Each document is claimed in the database "
      "first: one that another sender holds, or that was sent meanwhile, is skipped and nothing is written.\n"
      "Exit codes for one document: 0 sent; 1 the WMS refused or failed (the picking order is in 99); 2 nothing "
      "sent for another reason; 64 bad usage. With --json the outcome is printed as a JSON object even when it "
      "fails (command, company, numreg, documentCode, result, reasonCode, reason, pickingOrder, exitCode); an "
      "error before the send prints no JSON, only its line on standard error.\n"
      "Exit codes for --pending: " + std::string(kBatchExitCodesHelp.substr(kBatchExitCodesHelp.find(':') + 2)) + "\n" +
      std::string(kBatchJsonHelp) + "\n"
      "Examples:\n  kora-wms send --company 1 --numreg 1000001\n  kora-wms send --company 1 --pending --dry-run\n"
      "  kora-wms send --company 1 --pending --limit 100 --json");
  cmd->callback([&globals, &selected, o] {
    if (o->numreg.empty() && !o->pending)
      throw CLI::ValidationError("send: give --numreg R for one document, or --pending for every pending one");
    // Whether --pending was given decides, at run time, between the batch and the single send.
    selected = [&globals, o] { return o->pending ? sendPending(globals, *o) : sendOne(globals, *o); };
  });
}

}  // namespace kora::cli
