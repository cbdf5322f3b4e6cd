#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/global_options.h"
#include "srvlog/capture_sink.h"

namespace kora::cli {

/// What the component needs in this process, set up once by the commands
/// that run it: the classes it creates by ProgID (its own, the logging
/// service, the decryption component, the WMS client, the message box) and
/// the reference host's classes, since the command line acts as the ERP.
/// The logging service writes to --log at --log-level, and every line is
/// also kept so that a command can say why a document was not sent.
class ComponentRuntime {
 public:
  /// Exit 2 with one line when the log file cannot be opened or is one of
  /// `protectedFiles` (the database's own files).
  ComponentRuntime(const GlobalOptions& options, const std::vector<std::string>& protectedFiles);

  /// The lines logged since the last call, and forgets them.
  std::vector<srvlog::Record> takeLines();

 private:
  std::shared_ptr<srvlog::CaptureSink> capture_;
};

}  // namespace kora::cli
