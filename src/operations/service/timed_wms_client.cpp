/*
 * Wraps every WMS client that the component's class registry creates, so that each operation is
 * timed into ServiceMetrics and an optional callback runs after it. WmsCallTiming's constructor
 * takes the factory registered under the WMS client prog id, or a factory for the built-in
 * web-service client when none is registered. It then registers a factory that builds that client
 * and wraps it in TimedWmsClient. The destructor restores the earlier factory. The metrics object
 * is held by reference, so it must outlive the WmsCallTiming and every client made while the
 * wrapper was registered.
 */
#include "service/timed_wms_client.h"

#include <chrono>

#include "external/wms_client.h"
#include "external/wms_process_state.h"
#include "wmsws/factory.h"

namespace kora::cli {

namespace {

/// The real client, each call timed. It answers for the process-state query
/// only when the real one does.
class TimedWmsClient final : public external::WmsClient, public external::WmsProcessStateQuery {
 public:
  TimedWmsClient(std::shared_ptr<external::WmsClient> inner, ServiceMetrics& metrics,
                 std::function<void()> ended)
      : inner_(std::move(inner)), metrics_(metrics), ended_(std::move(ended)) {}

  void Initialize(int32_t& company, std::string& environment, std::string& url, std::string& user,
                  std::string& password) override {
    timed("Initialize", [&] { inner_->Initialize(company, environment, url, user, password); });
  }
  void Synchronize(std::string& environment, const std::string& options) override {
    timed("Synchronize", [&] { inner_->Synchronize(environment, options); });
  }
  void InsertProcessIni(external::ProcessHeader& header) override {
    timed("InsertProcessIni", [&] { inner_->InsertProcessIni(header); });
  }
  void InsertProcessBody(external::ProcessBodyList& rows) override {
    timed("InsertProcessBody", [&] { inner_->InsertProcessBody(rows); });
  }
  void InsertProcessConfirm(external::ProcessHeader& header) override {
    timed("InsertProcessConfirm", [&] { inner_->InsertProcessConfirm(header); });
  }
  void CloseSession() override {
    timed("CloseSession", [&] { inner_->CloseSession(); });
  }
  void RegisterSerialNumber(external::SerialNumberRecord& record) override {
    timed("RegisterSerialNumber", [&] { inner_->RegisterSerialNumber(record); });
  }
  void ProcessVoid(std::string& masterKey) override {
    timed("ProcessVoid", [&] { inner_->ProcessVoid(masterKey); });
  }
  void ProcessVoidable(std::string& masterKey, int16_t& voidable) override {
    timed("ProcessVoidable", [&] { inner_->ProcessVoidable(masterKey, voidable); });
  }
  // The process-state interface is asked of the real client at each call. A client without it
  // makes this throw memberNotSupported before timing starts, so a refusal records no metric.
  void ProcessState(std::string& masterKey, external::WmsProcessState& state) override {
    auto query = com::tryQuery<external::WmsProcessStateQuery>(inner_);
    if (!query) throw automation::Error::memberNotSupported("ProcessState");
    timed("ProcessState", [&] { query->ProcessState(masterKey, state); });
  }
  // Error code and description pass straight through, untimed, so they report the real client's
  // last error.
  int32_t ErrorCode() const override { return inner_->ErrorCode(); }
  std::string ErrorDescription() const override { return inner_->ErrorDescription(); }

 private:
  // The Ended guard's destructor records the time and calls ended_ whether call returns or throws.
  // A failing WMS operation is therefore still measured, and its exception still propagates
  // unchanged.
  template <class F>
  void timed(std::string_view operation, F&& call) {
    const auto started = std::chrono::steady_clock::now();
    struct Ended {
      TimedWmsClient& client;
      std::string_view operation;
      std::chrono::steady_clock::time_point started;
      ~Ended() {
        client.metrics_.wmsCall(operation, seconds(started));
        // An empty std::function is skipped, which is what WmsCallTiming's default argument gives.
        if (client.ended_) client.ended_();
      }
    } ended{*this, operation, started};
    call();
  }
  // Uses the steady clock, so a change of the wall clock during a call cannot make a duration
  // negative or inflated.
  static double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  }

  std::shared_ptr<external::WmsClient> inner_;
  ServiceMetrics& metrics_;
  std::function<void()> ended_;
};

}  // namespace

// unregisterClass hands back the factory that was registered, if any. It is kept both to build the
// real client and to be restored by the destructor.
WmsCallTiming::WmsCallTiming(ServiceMetrics& metrics, std::function<void()> ended) {
  auto& registry = com::ClassRegistry::instance();
  previous_ = registry.unregisterClass(external::kWmsClientProgId);
  com::Factory inner = previous_ ? previous_ : com::Factory([] { return wmsws::createWmsClient(); });
  // Each object the inner factory makes is queried for the WmsClient interface before wrapping.
  // inner and ended are captured by value, metrics by reference.
  registry.registerClass(external::kWmsClientProgId, [inner, &metrics, ended = std::move(ended)]() -> com::ObjectPtr {
    auto real = com::query<external::WmsClient>(inner(), "WmsClient");
    return std::make_shared<TimedWmsClient>(std::move(real), metrics, ended);
  });
}

// With no earlier factory, the wrapping factory is removed, so the registry is left without one.
WmsCallTiming::~WmsCallTiming() {
  auto& registry = com::ClassRegistry::instance();
  if (previous_)
    registry.registerClass(external::kWmsClientProgId, previous_);
  else
    registry.unregisterClass(external::kWmsClientProgId);
}

}  // namespace kora::cli
