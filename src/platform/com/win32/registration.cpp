/*
 * Writes and removes the HKEY_CLASSES_ROOT entries that let COM find this library's classes by
 * ProgID and CLSID. registerClasses routes every write through Writes, which records each key it
 * creates and each value it overwrites. Writes undoes these in reverse unless commit was reached,
 * so a failure partway leaves the registry as it was. unregisterClasses deletes the two trees of
 * each class, and libraryOf finds the file path of the module holding a given address, which is
 * written as the in-process server.
 */
#include "com/win32/registration.h"

#include <utility>

#include "com/win32/text.h"

namespace kora::com::win32 {

namespace {

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer through
// the buffer argument, hence the cast of &text; that buffer is freed with LocalFree.
std::string reason(LONG code) {
  wchar_t* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = text ? toUtf8(text, std::wcslen(text)) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out + " (" + std::to_string(code) + ")";
}

struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The keys one registration has created, removed again unless it commits.
class Writes {
 public:
  Writes() = default;
  Writes(const Writes&) = delete;
  Writes& operator=(const Writes&) = delete;
  // Created keys go first, then overwritten values are put back. A value recorded under a key that
  // was itself created, such as ThreadingModel under a new InprocServer32, is already gone, and
  // putBack's failed open then does nothing.
  ~Writes() {
    if (committed_) return;
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      ::RegDeleteTreeW(HKEY_CLASSES_ROOT, toWide(*it).c_str());
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) it->putBack();
  }

  /// Sets the key's value `name` (empty: its default value), creating the key.
  void set(const std::string& path, const std::string& name, const std::string& value) {
    HKEY raw = nullptr;
    DWORD disposition = 0;
    LONG rc = ::RegCreateKeyExW(HKEY_CLASSES_ROOT, toWide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_WRITE, nullptr, &raw, &disposition);
    if (rc != ERROR_SUCCESS) throw RegistryRefused("cannot create HKEY_CLASSES_ROOT\\" + path + ": " + reason(rc), rc);
    Key key(raw);
    // The key is recorded before its value is written, so a failing RegSetValueExW still gets the
    // new key removed on rollback; Previous::of likewise runs before the write and so captures the
    // old value.
    if (disposition == REG_CREATED_NEW_KEY) {
      created_.push_back(path);
    } else {
      replaced_.push_back(Previous::of(path, name));
    }
    const std::wstring wide = toWide(value);
    // The byte count includes the terminating null that REG_SZ data carries: "abc" takes (3 + 1) *
    // 2 = 8 bytes.
    rc = ::RegSetValueExW(key.get(), name.empty() ? nullptr : toWide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS)
      throw RegistryRefused("cannot write HKEY_CLASSES_ROOT\\" + path + " " + name + ": " + reason(rc), rc);
  }

  void commit() { committed_ = true; }

 private:
  // A value of a key that was there before, as it was.
  struct Previous {
    std::string path, name;
    bool existed = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    static Previous of(const std::string& path, const std::string& name) {
      Previous p;
      p.path = path;
      p.name = name;
      DWORD size = 0;
      const std::wstring key = toWide(path), value = toWide(name);
      const wchar_t* valueName = name.empty() ? nullptr : value.c_str();
      // The first call only asks for the size. If the value is absent, existed stays false and
      // putBack deletes the value instead of restoring it.
      if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), valueName, RRF_RT_ANY | RRF_NOEXPAND, &p.type, nullptr,
                         &size) != ERROR_SUCCESS)
        return p;
      p.data.resize(size);
      p.existed = ::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), valueName, RRF_RT_ANY | RRF_NOEXPAND, &p.type,
                                 p.data.data(), &size) == ERROR_SUCCESS;
      // The second call reports the bytes actually written, which can be fewer than the first call
      // announced.
      p.data.resize(size);
      return p;
    }

    void putBack() const {
      HKEY raw = nullptr;
      // Restoring is best effort: a key that cannot be opened is skipped, and no error escapes the
      // destructor.
      if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, toWide(path).c_str(), 0, KEY_WRITE, &raw) != ERROR_SUCCESS) return;
      Key key(raw);
      const std::wstring value = toWide(name);
      const wchar_t* valueName = name.empty() ? nullptr : value.c_str();
      if (existed) {
        ::RegSetValueExW(key.get(), valueName, 0, type, data.data(), static_cast<DWORD>(data.size()));
      } else {
        ::RegDeleteValueW(key.get(), valueName);
      }
    }
  };

  std::vector<std::string> created_;
  std::vector<Previous> replaced_;
  bool committed_ = false;
};

void removeTree(const std::string& path) {
  const LONG rc = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, toWide(path).c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    throw RegistryRefused("cannot remove HKEY_CLASSES_ROOT\\" + path + ": " + reason(rc), rc);
  // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
  const LONG gone = ::RegDeleteKeyW(HKEY_CLASSES_ROOT, toWide(path).c_str());
  if (gone != ERROR_SUCCESS && gone != ERROR_FILE_NOT_FOUND)
    throw RegistryRefused("cannot remove HKEY_CLASSES_ROOT\\" + path + ": " + reason(gone), gone);
}

}  // namespace

void registerClasses(const std::vector<RegisteredClass>& classes, const std::filesystem::path& library) {
  const std::string path = library.string();
  // Any throw from set leaves writes uncommitted, so its destructor undoes every class written so
  // far, not just the failing one.
  Writes writes;
  for (const RegisteredClass& c : classes) {
    writes.set(c.progId, "", c.name);
    writes.set(c.progId + "\\CLSID", "", c.clsid);
    const std::string key = "CLSID\\" + c.clsid;
    writes.set(key, "", c.name);
    writes.set(key + "\\ProgID", "", c.progId);
    writes.set(key + "\\InprocServer32", "", path);
    writes.set(key + "\\InprocServer32", "ThreadingModel", c.threadingModel);
    // TypeLib is written only when given; an empty string leaves that key out.
    if (!c.typeLibrary.empty()) writes.set(key + "\\TypeLib", "", c.typeLibrary);
  }
  writes.commit();
}

void unregisterClasses(const std::vector<RegisteredClass>& classes) {
  for (const RegisteredClass& c : classes) {
    // Removal is not rolled back: a failure throws after the classes before it are already
    // removed. Keys that are already missing count as removed.
    removeTree(c.progId);
    removeTree("CLSID\\" + c.clsid);
  }
}

std::filesystem::path libraryOf(const void* address) {
  HMODULE module = nullptr;
  // FROM_ADDRESS takes the pointer as an address inside the module, and the wchar_t cast only
  // satisfies the signature; UNCHANGED_REFCOUNT means the handle needs no FreeLibrary.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const wchar_t*>(address), &module)) {
    throw RegistryRefused("cannot find the library being registered", static_cast<LONG>(::GetLastError()));
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was truncated: a 300-character path in the
    // first 260-character buffer is retried with 520.
    if (n < path.size()) {
      path.resize(n);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace kora::com::win32
