#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace kora::wmsws {

/// Transport settings of the client. The defaults hold unless the process
/// environment says otherwise (KORA_WMSWS_CONNECT_TIMEOUT_MS,
/// KORA_WMSWS_READ_TIMEOUT_MS, KORA_WMSWS_CALL_TIMEOUT_MS,
/// KORA_WMSWS_MAX_ANSWER_BYTES, KORA_WMSWS_CA_FILE).
struct ClientSettings {
  std::chrono::milliseconds connectTimeout{5000};
  /// Also the write timeout: the longest wait for one read or write.
  std::chrono::milliseconds readTimeout{30000};
  /// The longest a whole call may take, connecting, TLS handshake, sending
  /// and receiving together, however the server paces its bytes.
  std::chrono::milliseconds callTimeout{60000};
  /// Largest answer body accepted, counted after decompression. The WMS's
  /// answers are small JSON objects; anything larger is refused unread.
  std::size_t maxAnswerBytes = 1024 * 1024;
  /// Extra CA certificates (PEM) trusted besides the system's.
  std::string caFile;
  /// Keep connections open across calls and hand them to the next client
  /// for the same origin (KORA_WMSWS_KEEP_ALIVE=0 turns it off).
  bool keepAlive = true;

  /// Settings from `lookup` (getenv-like; nullptr = not set). Values that are
  /// not positive whole numbers (milliseconds up to a day, bytes up to 1 GiB)
  /// leave the default.
  static ClientSettings fromLookup(const std::function<const char*(const char*)>& lookup);
  static ClientSettings fromEnvironment();
};

}  // namespace kora::wmsws
