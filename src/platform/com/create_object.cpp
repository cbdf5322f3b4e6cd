// CreateObject beyond the process's own classes: the registry file names
// the library, loaded here with the platform's loader (loader.cpp).
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "com/loader.h"
#include "com/registry.h"
#include "com/registry_file.h"

namespace kora::com {

namespace {

// Libraries loaded for classes this process does not register itself, one
// loader per registry file. Never freed: objects of those libraries may
// outlive any owner we could give the loader, and their code must stay.
Loader& loaderFor(const std::filesystem::path& registryFile) {
  static std::mutex mutex;
  static auto* loaders = new std::map<std::filesystem::path, std::unique_ptr<Loader>>();
  std::lock_guard lock(mutex);
  auto& loader = (*loaders)[registryFile];
  if (!loader) loader = std::make_unique<Loader>(registryFile);
  return *loader;
}

}  // namespace

ObjectPtr CreateObject(std::string_view progId) {
  auto& registry = ClassRegistry::instance();
  const char* registryFile = std::getenv("KORA_REGISTRY_FILE");
  if (registry.isRegistered(progId) || !registryFile || !*registryFile) return registry.create(progId);
  try {
    return loaderFor(registryFile).create(progId);
  } catch (const RegistryError& e) {
    throw automation::Error(automation::err::kCannotCreateObject,
                            "ActiveX component can't create object: " + std::string(progId) + " (" + e.what() + ")");
  }
}

}  // namespace kora::com
