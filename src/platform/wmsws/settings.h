#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace kora::wmsws {

/// Transport settings of the client. The defaults hold unless the process
/// environment says otherwise (KORA_WMSWS_CONNECT_TIMEOUT_MS,
/// KORA_WMSWS_READ_TIMEOUT_MS, KORA_WMSWS_CALL_TIMEOUT_MS,
/// KORA_WMSWS_MAX_ANSWER_BYTES, KORA_WMSWS_CA_FILE and the batching and
/// session settings below).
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
  /// Body rows (records) gathered into one InsertProcessBody request
  /// (KORA_WMSWS_BODY_BATCH_ROWS); 1 sends each call's rows at once.
  std::size_t bodyBatchRows = 5000;
  /// A batch is also sent once its JSON reaches this size
  /// (KORA_WMSWS_BODY_BATCH_BYTES), well below the WMS's body limit.
  std::size_t bodyBatchBytes = 2 * 1024 * 1024;
  /// Clients with the same address, credentials, company and environment
  /// share one live session (KORA_WMSWS_SHARE_SESSIONS=0 turns it off: each
  /// client opens its own and CloseSession closes it).
  bool shareSessions = true;
  /// A shared session unused this long is not reused (KORA_WMSWS_SESSION_IDLE_S).
  std::chrono::seconds sessionIdle{300};
  /// Synchronize is not repeated on a session for the same suite environment
  /// and options within this time (KORA_WMSWS_SYNC_REUSE_S).
  std::chrono::seconds synchronizeReuse{60};

  /// Settings from `lookup` (getenv-like; nullptr = not set). Values that are
  /// not positive whole numbers (milliseconds up to a day, bytes up to 1 GiB)
  /// leave the default.
  static ClientSettings fromLookup(const std::function<const char*(const char*)>& lookup);
  static ClientSettings fromEnvironment();
};

}  // namespace kora::wmsws
