#pragma once

// The decryption component for tests that do not test the cipher: every
// stored password deciphers to the same text.

#include <memory>
#include <span>
#include <string>

#include "com/dispatcher.h"
#include "com/registry.h"
#include "external/decrypt.h"

namespace kora::test {

class FixedDecryption {
 public:
  explicit FixedDecryption(std::string plain)
      : class_(external::kQrvCryptProgId, [plain = std::move(plain)] {
          auto d = std::make_shared<com::Dispatcher>();
          d->method("XORDecryptGeneric", [plain](std::span<automation::Variant>) { return automation::Variant(plain); });
          return d;
        }) {}

 private:
  com::ScopedClass class_;
};

}  // namespace kora::test
