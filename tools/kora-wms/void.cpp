// `void`: the document form's void command ("AnnullaWMS") on a registered document.
#include <iostream>

#include <unistd.h>

#include "command.h"
#include "recorded_send.h"
#include "registration_number.h"
#include "session.h"
#include "void_document.h"

namespace kora::cli {

namespace {

// The history row of a void by hand.
Attempt voidAttempt(int32_t company, int64_t numreg, const VoidResult& result, int64_t started, int64_t duration) {
  const SenderIdentity who = SenderIdentity::commandLine();
  Attempt a;
  a.startedMs = started;
  a.durationMs = duration;
  a.company = company;
  a.numreg = numreg;
  if (result.order) a.orderId = result.order->id;
  a.sender = who.kind;
  a.instance = who.instance;
  a.user = who.user;
  a.action = "void";
  a.reason = result.text;
  a.outcome = result.code == ExitCode::Ok          ? AttemptOutcome::Voided
              : result.code == ExitCode::WmsFailed ? AttemptOutcome::Failed
                                                   : AttemptOutcome::Skipped;
  return a;
}

struct VoidOptions {
  int32_t company = 0;
  std::string numreg;
  bool yes = false;
};

ExitCode runVoid(const GlobalOptions& globals, const VoidOptions& o) {
  const int64_t numreg = parseRegistrationNumber(o.numreg);
  // The form asks before voiding; without a terminal nobody can answer.
  if (!o.yes && ::isatty(STDIN_FILENO) != 1) throw failure("confirmation needed: pass --yes");
  ComponentSession session(globals, SchemaUse::OlderNoted);
  const int64_t started = systemNowMs();
  const VoidResult result = voidDocument(session, o.company, numreg, o.yes);
  if (session.schemaVersion >= 3) {
    AttemptHistory history(*session.reader);
    recordQuietly(&history, voidAttempt(o.company, numreg, result, started, systemNowMs() - started));
  }
  if (result.code != ExitCode::Ok) throw CliError(result.code, result.text);
  std::cout << result.text << "\n";
  return ExitCode::Ok;
}

}  // namespace

void addVoidCommand(CLI::App& app, const GlobalOptions& globals, Run& selected) {
  auto o = std::make_shared<VoidOptions>();
  auto* cmd = app.add_subcommand("void", "Void a document's WMS process, as the document form's void command does");
  cmd->add_option("--company", o->company, "Company code")->required();
  cmd->add_option("--numreg", o->numreg, "Registration number of the document")->required();
  cmd->add_flag("--yes", o->yes,
                "Answer Yes to \"Annullare il processo WMS ?\" without asking (needed without a terminal)");
  cmd->footer(
      "The plug-in asks the WMS whether the process of the document's transmitted picking order may be voided, "
      "asks you, voids it, asks the WMS again, and sets the picking order to state 7 (voided).\n"
      "Exit codes: 0 voided; 1 the WMS refused to void it, could not be asked, or still offers the void; 2 any "
      "other failure (no transmitted picking order, answered No, no terminal and no --yes); 64 bad usage.");
  cmd->callback([&globals, &selected, o] { selected = [&globals, o] { return runVoid(globals, *o); }; });
}

}  // namespace kora::cli
