// KORA_HOST.dll: what a customer's machine has beside the component, as COM
// servers registered in the Windows registry: the reference host's classes
// (the RegDoc the batch class creates, the active interface, the document
// form), the logging service, the decryption component, and a connection
// over ODBC with its Command (statements with bound values) for hosts that
// have no ADO of their own. Each class is created
// from this library's own class table; exceptions never cross the
// boundary.
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ado/command.h"
#include "ado/connection.h"
#include "com/hresult.h"
#include "ado/win32/dispatch_connection.h"
#include "com/registry.h"
#include "com/win32/class_object.h"
#include "com/win32/registration.h"
#include "external/decrypt.h"
#include "external/srvlog.h"
#include "external/win32/host_bridges.h"
#include "host/host_classes.h"
#include "qrvcrypt/qrv_crypt.h"
#include "srvlog/settings.h"
#include "srvlog/srv_log.h"

extern "C" {
// The four entry points are declared with C linkage so the library exports them under their plain,
// unmangled names, which is how COM and the registration tool look them up.
__declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer();
__declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer();
__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow();
}

namespace {

using kora::com::win32::RegisteredClass;

// Each ProgId serves as both the name registered in the Windows registry and the key in
// ClassRegistry, which lets a CLSID lead to its factory.
constexpr std::string_view kConnectionProgId = "KORA_HOST.Connection";
constexpr std::string_view kCommandProgId = "KORA_HOST.Command";

// The fields are views, so the strings they point to must outlive any table built from them.
struct ServedClass {
  std::string_view name;
  std::string_view progId;
  std::string_view clsid;
};

// The table is rebuilt on every call, with the host's classes first and then the four fixed ones.
// Each CLSID is brace-wrapped text that DllGetClassObject compares with the text form of the
// requested CLSID.
std::vector<ServedClass> servedClasses() {
  std::vector<ServedClass> all;
  for (const auto& c : kora::host::hostClasses()) all.push_back({c.name, c.progId, c.clsid});
  all.push_back({"Cls_SrvLog", kora::external::kSrvLogProgId, "{8E3F1A20-5C47-4D1B-B2A6-3F9E0C7D5B04}"});
  all.push_back({"CLSFW_QRVCRYPT", kora::external::kQrvCryptProgId, "{8E3F1A20-5C47-4D1B-B2A6-3F9E0C7D5B05}"});
  all.push_back({"Connection", kConnectionProgId, "{8E3F1A20-5C47-4D1B-B2A6-3F9E0C7D5B06}"});
  all.push_back({"Command", kCommandProgId, "{8E3F1A20-5C47-4D1B-B2A6-3F9E0C7D5B07}"});
  return all;
}

// Every class is registered with the "Apartment" threading model; the strings are copied because
// the registration records own their text.
std::vector<RegisteredClass> registeredClasses() {
  std::vector<RegisteredClass> all;
  for (const auto& c : servedClasses())
    all.push_back({std::string(c.name), std::string(c.progId), std::string(c.clsid), "Apartment", ""});
  return all;
}

// The bridges, host classes, logging and factories are set up on the first class-object request
// rather than at load or registration. call_once runs this setup once even when several threads
// ask at the same moment.
void registerClassesOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    kora::ado::win32::registerBridges();
    kora::external::win32::registerBridges();
    kora::host::registerHostClasses();
    kora::srvlog::configure(kora::srvlog::Settings::fromEnvironment());
    kora::qrvcrypt::registerQrvCrypt();
    kora::com::ClassRegistry::instance().registerClass(
        kConnectionProgId, [] { return kora::com::ObjectPtr(std::make_shared<kora::ado::Connection>()); });
    kora::com::ClassRegistry::instance().registerClass(
        kCommandProgId, [] { return kora::com::ObjectPtr(std::make_shared<kora::ado::Command>()); });
  });
}

// This must be called only from inside a catch block, since the bare throw rethrows the active
// exception. std::bad_alloc and RegistryRefused are caught before the general std::exception case
// so each gets its own code.
HRESULT failure(const char* entry) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const kora::com::win32::RegistryRefused& e) {
    std::fprintf(stderr, "KORA_HOST %s: %s\n", entry, e.what());
    return SELFREG_E_CLASS;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KORA_HOST %s: %s\n", entry, e.what());
    return E_FAIL;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

// libraryOf is given the address of this function, so the registry entries point at the module
// that contains this code.
HRESULT STDAPICALLTYPE DllRegisterServer() {
  try {
    kora::com::win32::registerClasses(registeredClasses(), kora::com::win32::libraryOf(
                                                               reinterpret_cast<const void*>(&DllRegisterServer)));
    return S_OK;
  } catch (...) {
    return failure("DllRegisterServer");
  }
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    kora::com::win32::unregisterClasses(registeredClasses());
    return S_OK;
  } catch (...) {
    return failure("DllUnregisterServer");
  }
}

// The out pointer is cleared first so the caller sees null on every failure path, including a
// thrown exception.
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    registerClassesOnce();
    const std::string id = kora::com::win32::clsidText(clsid);
    for (const auto& c : servedClasses()) {
      if (!kora::com::sameName(c.clsid, id)) continue;
      // The lambda takes its own std::string copy of the ProgId instead of a view, so the factory
      // keeps valid text after this loop's table is gone.
      const std::string progId(c.progId);
      return kora::com::win32::ClassObject::handOut(
          [progId] { return kora::com::ClassRegistry::instance().create(progId); }, {}, iid, out);
    }
    // This is reached when no served class has the requested CLSID.
    return CLASS_E_CLASSNOTAVAILABLE;
  } catch (...) {
    return failure("DllGetClassObject");
  }
}

// Unloading is allowed only while ModuleLocks reports no live objects or locks.
HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return kora::com::win32::ModuleLocks::instance().idle() ? S_OK : S_FALSE;
}
