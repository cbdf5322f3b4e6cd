#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wmsws/base_url.h"
#include "wmsws/connection_pool.h"
#include "wmsws/settings.h"

namespace kora::wmsws {

/// What one HTTP exchange gave: a transport failure (`errorCode` not 0, with
/// `description`), or the status and body of the answer. A refusal whose
/// body was larger than the answer cap keeps its status, with `truncated`
/// set and the start of the body.
struct HttpReply {
  int32_t errorCode = 0;
  std::string description;
  int status = 0;
  std::string body;
  bool truncated = false;
};

enum class HttpMethod { Get, Post, Delete };

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// The request target: `path` below `pathPrefix`, then the `query` pairs,
/// each name and value percent-encoded (RFC 3986: all but the unreserved
/// characters).
std::string requestTarget(const std::string& pathPrefix, const std::string& path, const HeaderList& query);

/// One connection to a WMS origin, leased from the shared pool when the
/// settings keep connections alive and given back on destruction unless a
/// transport failure left it in doubt. Never retries a request. Each send
/// ends by the call deadline, and reads at most the answer cap (after
/// decompression) plus a bounded head.
class Transport {
 public:
  Transport(BaseUrl url, ClientSettings settings);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  const BaseUrl& url() const { return url_; }

  /// Sends one request to `path` (below the base address's path prefix).
  /// `query` pairs are URL-encoded; a non-empty `jsonBody` goes as
  /// application/json.
  HttpReply send(HttpMethod method, const std::string& path, const HeaderList& headers,
                 const std::string& jsonBody = {}, const HeaderList& query = {});

 private:
  HttpReply failure(int32_t code, std::string description);

  BaseUrl url_;
  ClientSettings settings_;
#ifdef _WIN32
  // WinHTTP's session and connection (win32/transport.cpp); WinHTTP keeps
  // the connection alive across requests itself.
  struct WinHttp;
  std::unique_ptr<WinHttp> http_;
#else
  HttpClientPtr makeClient(std::string& why) const;

  std::string poolKey_;
  HttpClientPtr client_;
  bool healthy_ = true;
#endif
};

}  // namespace kora::wmsws
