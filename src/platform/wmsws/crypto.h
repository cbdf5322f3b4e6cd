#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The few cryptographic pieces the client needs, from the platform's own
// library: OpenSSL on Linux (crypto_openssl.cpp), CNG on Windows
// (win32/crypto.cpp).
namespace kora::wmsws {

/// The text in base64 (RFC 4648), padded.
std::string base64(std::string_view bytes);
/// Overwrites the bytes in a way the compiler keeps.
void wipeBytes(void* data, std::size_t size);
/// The SHA-256 digest of the text, in lower-case hexadecimal.
std::string sha256Hex(std::string_view text);
/// `count` bytes from the system's random source; std::runtime_error when
/// there is none. The first call also sets the library up, so that its own
/// clean-up at exit runs after that of a caller made later.
std::string randomBytes(std::size_t count);

}  // namespace kora::wmsws
