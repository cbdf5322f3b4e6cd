#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "external/wms_client.h"
#include "wmsws/secret_mask.h"
#include "wmsws/settings.h"
#include "wmsws/transport.h"

namespace kora::wmsws {

/// The WMS client over HTTP/JSON (docs/wms-protocol.md). Initialize opens a
/// session with HTTP Basic credentials; later calls carry the session token.
/// Neither the token nor the password appears in ErrorDescription in any
/// form (as it stands, base64, URL-encoded or JSON-escaped).
class HttpWmsClient final : public external::WmsClient {
 public:
  /// Settings from the process environment.
  HttpWmsClient();
  explicit HttpWmsClient(ClientSettings settings);
  ~HttpWmsClient() override;

  void Initialize(int32_t& companyCode, std::string& wmsEnvironment, std::string& baseUrl, std::string& userName,
                  std::string& password) override;
  void Synchronize(std::string& suiteEnvironment, const std::string& options) override;
  void InsertProcessIni(external::ProcessHeader& header) override;
  void InsertProcessBody(external::ProcessBodyList& rows) override;
  void InsertProcessConfirm(external::ProcessHeader& header) override;
  void CloseSession() override;
  void RegisterSerialNumber(external::SerialNumberRecord& record) override;
  void ProcessVoid(std::string& masterKey) override;
  void ProcessVoidable(std::string& masterKey, int16_t& voidable) override;

  int32_t ErrorCode() const override { return errorCode_; }
  std::string ErrorDescription() const override { return errorDescription_; }

 private:
  struct Request;
  template <class Body>
  void guarded(std::string_view operation, Body&& body) noexcept;
  /// Sends `request`; on success fills `answer` and clears the error.
  bool exchange(const Request& request, nlohmann::json& answer);
  bool requireSession(std::string_view operation);
  void fail(std::string_view operation, int32_t code, std::string what);
  void succeed();
  /// False (and the bad-argument code) when `text` is not UTF-8.
  bool requireUtf8(std::string_view operation, std::string_view what, std::string_view text);
  std::string refusalText(const std::string& body, bool truncated) const;

  ClientSettings settings_;
  std::unique_ptr<Transport> transport_;
  std::string token_;
  std::string pendingPassword_;  // only while Initialize runs
  SecretMask secrets_;           // what ErrorDescription must never show
  std::string openProcessId_;
  int32_t errorCode_ = 0;
  std::string errorDescription_;
};

}  // namespace kora::wmsws
