#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kora::cli {

/// One operator token of the token file: its name goes into the attempt
/// history; only a digest of its secret is kept.
struct OperatorToken {
  std::string name;
  std::string secretDigest;  ///< SHA-256 of the secret
};

/// Reads the token file: one "name:secret" a line ('#' starts a comment),
/// the name of letters, digits, '-', '_' and '.', the secret of at least 16
/// characters. Refused (a usage error, exit 64, naming the line but never
/// the secret) when the file cannot be read, holds no token or a malformed
/// line, or can be read by others than its owner and group.
std::vector<OperatorToken> readTokenFile(const std::string& path);

/// The name of the token whose secret is `presented`, comparing every
/// token's digest in constant time; none when no token matches.
std::optional<std::string> matchToken(const std::vector<OperatorToken>& tokens, std::string_view presented);

/// The per-page tokens against cross-site requests: each page load gets a
/// fresh random one, and an action is taken only with a token issued here
/// within `lifetimeMs` (the oldest are forgotten past `capacity`).
class PageTokens {
 public:
  PageTokens(int64_t lifetimeMs = 12 * 3'600'000, size_t capacity = 512)
      : lifetimeMs_(lifetimeMs), capacity_(capacity) {}
  std::string issue(int64_t nowMs);
  bool valid(std::string_view token, int64_t nowMs);

 private:
  struct Issued {
    std::string token;
    int64_t atMs;
  };
  std::mutex mutex_;
  std::deque<Issued> issued_;
  int64_t lifetimeMs_;
  size_t capacity_;
};

/// `bytes` random bytes from the system's generator, as hex.
std::string randomToken(size_t bytes = 16);

}  // namespace kora::cli
