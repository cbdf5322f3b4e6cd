#pragma once

#include <filesystem>

namespace kora::server::win32 {

/// Registers the type library embedded in `library` (its resource 1) with
/// the platform (RegisterTypeLib); RegistryRefused when it cannot.
void registerTypeLibrary(const std::filesystem::path& library);
/// Removes its registration; nothing to do when it is not registered.
void unregisterTypeLibrary();

}  // namespace kora::server::win32
