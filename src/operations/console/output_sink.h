#pragma once

#include <memory>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "console/output_file.h"

namespace kora::cli {

/// A logging sink that appends each formatted line to an OutputFile, so the
/// log is opened as safely as the SQL trace and its write failures count.
class OutputSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit OutputSink(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    file_->write({line.data(), line.size()});
  }
  void flush_() override {}

 private:
  std::unique_ptr<OutputFile> file_;
};

}  // namespace kora::cli
