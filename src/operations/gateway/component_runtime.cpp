#include "gateway/component_runtime.h"

#include "host/host_classes.h"
#include "console/output_sink.h"
#include "server/builtin_classes.h"
#include "srvlog/srv_log.h"

namespace kora::cli {

ComponentRuntime::ComponentRuntime(const GlobalOptions& options, const std::vector<std::string>& protectedFiles)
    : capture_(std::make_shared<srvlog::CaptureSink>()) {
  server::registerBuiltInClasses();
  host::registerHostClasses();
  // The logger passes everything; each sink keeps its own level: the file
  // what the operator asked for, the capture everything.
  srvlog::Settings settings;
  settings.minLevel = spdlog::level::trace;
  settings.sinks.push_back(capture_);
  if (!options.logFile.empty()) {
    auto file = std::make_shared<OutputSink>(
        std::make_unique<OutputFile>(options.logFile, "log file", protectedFiles, options.outputErrors));
    file->set_level(srvlog::levelFromName(options.logLevel));
    settings.sinks.push_back(std::move(file));
  }
  srvlog::configure(settings);
}

std::vector<srvlog::Record> ComponentRuntime::takeLines() {
  auto lines = capture_->records();
  capture_->clear();
  return lines;
}

}  // namespace kora::cli
