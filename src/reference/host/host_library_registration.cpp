// The host's classes in the registry file (Linux); on Windows they go into
// the system registry (win32/host_exports.cpp).
#include <string>

#include "com/registry_file.h"
#include "host/host_classes.h"

namespace kora::host {

namespace {
constexpr std::string_view kThreadingModel = "Apartment";
}  // namespace

void registerHostLibrary(const std::filesystem::path& registryFile, const std::filesystem::path& library) {
  const std::string libraryPath = std::filesystem::absolute(library).lexically_normal().string();
  com::RegistryFile registry(registryFile);
  for (const HostClass& c : hostClasses()) {
    registry.putClass({std::string(c.progId), std::string(c.clsid), std::string(kThreadingModel), libraryPath, ""});
  }
  registry.save();
}

void unregisterHostLibrary(const std::filesystem::path& registryFile) {
  com::RegistryFile registry(registryFile);
  for (const HostClass& c : hostClasses()) {
    registry.removeClass(c.progId);
    registry.removeClass(c.clsid);
  }
  registry.save();
}

}  // namespace kora::host
