#pragma once

// Puts processes into the reference WMS as a client would leave them, and
// reads back what it holds, for the tests of reconciliation.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "gateway/demo_wms.h"
#include "wmsws/http_wms_client.h"

namespace kora::test {

/// The reference WMS's admin endpoints and a client session of one company.
class WmsProcesses {
 public:
  WmsProcesses(const cli::DemoWms& wms, int32_t company = 1) : wms_(wms), company_(company) {
    int32_t code = company;
    std::string environment = "TEST", url = wms.baseUrl(), user = wms.user(), password = wms.password();
    client_.Initialize(code, environment, url, user, password);
    EXPECT_EQ(client_.ErrorCode(), 0) << client_.ErrorDescription();
  }

  /// Opens a process under `masterKey`; "open", "confirmed", "picked" or "voided" says how far it goes.
  void make(const std::string& masterKey, const std::string& state) {
    external::ProcessHeader header;
    header.CompanyCode = company_;
    header.MasterKey = masterKey;
    client_.InsertProcessIni(header);
    ASSERT_EQ(client_.ErrorCode(), 0) << client_.ErrorDescription();
    if (state == "open") return;
    client_.InsertProcessConfirm(header);
    ASSERT_EQ(client_.ErrorCode(), 0) << client_.ErrorDescription();
    if (state == "picked") {
      EXPECT_EQ(admin("POST", "/admin/processes/" + *header.ProcessId + "/picked"), 200);
    }
    std::string key = masterKey;
    if (state == "voided") client_.ProcessVoid(key);
    ASSERT_EQ(client_.ErrorCode(), 0) << client_.ErrorDescription();
  }

  /// What the WMS holds under the key, as its own protocol names it.
  std::string stateOf(const std::string& masterKey) {
    std::string key = masterKey;
    external::WmsProcessState state{};
    client_.ProcessState(key, state);
    EXPECT_EQ(client_.ErrorCode(), 0) << client_.ErrorDescription();
    return std::string(external::processStateName(state));
  }

  /// Sends an admin request; the HTTP status.
  int admin(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr) const {
    httplib::Client c("127.0.0.1", port());
    c.set_basic_auth(wms_.user(), wms_.password());
    auto res = method == "PUT" ? c.Put(path, body.dump(), "application/json")
               : method == "DELETE" ? c.Delete(path)
                                    : c.Post(path, body.is_null() ? "" : body.dump(), "application/json");
    return res ? res->status : -1;
  }

  /// Makes the next `count` requests of `operation` behave as `kind`.
  void fault(const std::string& operation, const std::string& kind, int count = 1) const {
    ASSERT_EQ(admin("PUT", "/admin/faults/" + operation, {{"Kind", kind}, {"Count", count}}), 200);
  }

  int port() const {
    const std::string url = wms_.baseUrl();
    return std::stoi(url.substr(url.rfind(':') + 1));
  }

 private:
  const cli::DemoWms& wms_;
  int32_t company_;
  wmsws::HttpWmsClient client_;
};

}  // namespace kora::test
