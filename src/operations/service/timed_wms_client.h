#pragma once

#include <functional>
#include <memory>

#include "com/registry.h"
#include "service/service_metrics.h"

namespace kora::cli {

/// While it lives, every WMS client the component creates is wrapped so that
/// each operation's time goes into `metrics` (kora_wms_call_seconds) and
/// `ended` (when given) hears of its end, and the client that was
/// registered before is put back at the end.
class WmsCallTiming {
 public:
  explicit WmsCallTiming(ServiceMetrics& metrics, std::function<void()> ended = {});
  ~WmsCallTiming();
  WmsCallTiming(const WmsCallTiming&) = delete;
  WmsCallTiming& operator=(const WmsCallTiming&) = delete;

 private:
  com::Factory previous_;
};

}  // namespace kora::cli
