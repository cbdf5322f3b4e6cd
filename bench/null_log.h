#pragma once
// A logging object that writes nothing: the benchmarks time the work, not the log.
#include <string>

#include "external/srvlog.h"

namespace kora::bench {

class NullLog : public external::Cls_SrvLog {
 public:
  void WriteLog(std::string&, std::string&, std::string&, std::string&) override {}
  int32_t ShowWarning(std::string&, int32_t&, std::string, int32_t&, int32_t&) override { return 1; }
};

}  // namespace kora::bench
