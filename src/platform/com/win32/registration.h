#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "com/win32/platform.h"

namespace kora::com::win32 {

/// One class as the registry lists it.
struct RegisteredClass {
  std::string name;  ///< description of the class key
  std::string progId;
  std::string clsid;
  std::string threadingModel;
  std::string typeLibrary;  ///< libid, or empty
};

/// A registry key or value that could not be written or removed; what()
/// names the key and the system's reason.
class RegistryRefused : public std::runtime_error {
 public:
  RegistryRefused(const std::string& what, LONG code) : std::runtime_error(what), code_(code) {}
  LONG code() const { return code_; }

 private:
  LONG code_;
};

/// Writes the classes under HKEY_CLASSES_ROOT: "<ProgID>" with its CLSID,
/// "CLSID\{clsid}" with its ProgID, "InprocServer32" naming `library` with
/// the threading model, and "TypeLib". All or nothing: when a write is
/// refused, the keys this call created are removed again before
/// RegistryRefused reaches the caller.
void registerClasses(const std::vector<RegisteredClass>& classes, const std::filesystem::path& library);

/// Removes the keys registerClasses writes for these classes (those that
/// are there); RegistryRefused when one cannot be removed.
void unregisterClasses(const std::vector<RegisteredClass>& classes);

/// The path of the library that holds `address`.
std::filesystem::path libraryOf(const void* address);

}  // namespace kora::com::win32
