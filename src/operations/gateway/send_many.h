#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/batch_sender.h"
#include "store/documents.h"
#include "console/exit_codes.h"

namespace CLI {
class App;
}

namespace kora::cli {

/// The controls of a command over many documents (`send --pending`,
/// `resend --failed`).
struct BatchOptions {
  bool dryRun = false;
  std::optional<size_t> limit;  ///< only the first N documents
  int maxLinkFailures = 5;      ///< link failures in a row that stop the run (0: never)
  bool json = false;
};
void addBatchOptions(CLI::App& cmd, BatchOptions& options);

/// The exit codes of a command over many documents, for help texts.
inline constexpr std::string_view kBatchExitCodesHelp =
    "Exit codes: 0 every document sent, or skipped for a reason sending again does not cure (its type or "
    "warehouse not configured for the WMS, no goods rows) or left to another sender: nothing to do until the data "
    "change; 1 the WMS link failed (cannot be reached, refused the login, the stored password is unusable, or it "
    "could not be asked about an earlier process): an outage, the documents left wait for the next run; 2 a "
    "document failed for a reason of its own (the WMS refused it, an error); 64 bad usage; 130 stopped by "
    "Ctrl-C, 143 by SIGTERM, 129 by SIGHUP (after the summary). 1 wins over 2.";

/// The JSON of a command over many documents, for help texts.
inline constexpr std::string_view kBatchJsonHelp =
    "With --json: one object with command, company, dryRun, startedAt and finishedAt (ISO 8601, UTC), found, "
    "limit, documents (each with numreg, documentCode, result: sent, failed, skipped or would-send, reasonCode, "
    "reason, pickingOrder), counts (sent, failed, skipped, notAttempted, wouldSend), stopped (code and reason, or "
    "null), reasons (result, reasonCode, reason, count, numregs: identical reasons grouped) and exitCode.";

/// One run over many documents of a company.
struct BatchRun {
  std::string command;   ///< "send --pending", for the JSON
  std::string which;     ///< "pending", "failed": "4 pending documents in company 1."
  std::string scope;     ///< after the company: " dated from 2026-12-01"
  int32_t company = 0;
  BatchOptions options;
};

using SendStep = std::function<SendOutcome(const DocumentRef&)>;
/// Why a document would be sent, for --dry-run.
using DueReason = std::function<std::string(const DocumentRef&)>;

/// Sends each document with `sendOne` (the first `limit` only), with a
/// progress line on a terminal and one result line per document, then a
/// summary: sent, failed and skipped, identical reasons grouped with their
/// count. After `maxLinkFailures` link failures in a row (or at once for an
/// unusable password) the rest are not attempted and the summary says why.
/// Ctrl-C stops after the current document (SIGTERM and SIGHUP likewise);
/// the result is then 128 plus the signal's number. A dry run only lists
/// the documents with `dueReason`. With `json`, one JSON object on standard
/// output in place of the lines. The exit code follows kBatchExitCodesHelp.
ExitCode sendMany(const BatchRun& run, std::vector<DocumentRef> documents, const SendStep& sendOne,
                  const DueReason& dueReason);

/// "1000001 (DDT)".
std::string documentLabel(const DocumentRef& document);
/// "picking order 12, send 1, master key 1000001|1|1, state 2 (transmitted)".
std::string orderText(const PickingOrder& order);

}  // namespace kora::cli
