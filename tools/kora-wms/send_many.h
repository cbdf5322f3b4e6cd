#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch_sender.h"
#include "documents.h"
#include "exit_codes.h"

namespace kora::cli {

/// Sends each document with `sendOne`, with a progress bar on a terminal and
/// one result line per document, then a summary: sent, failed with reasons,
/// skipped (no picking order written) with reasons. Ctrl-C stops after the
/// current document (SIGTERM and SIGHUP likewise); the summary is printed and
/// the result is 128 plus the signal's number (130, 143, 129).
/// Otherwise the worst exit code of the documents (0 when none).
using SendStep = std::function<SendOutcome(const DocumentRef&)>;
ExitCode sendMany(const std::vector<DocumentRef>& documents, const SendStep& sendOne);

/// "1000001 (DDT)".
std::string documentLabel(const DocumentRef& document);
/// "picking order 12, send 1, master key 1000001|1|1, state 2 (transmitted)".
std::string orderText(const PickingOrder& order);

}  // namespace kora::cli
