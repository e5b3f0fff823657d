#include "sysaccess/win_backend.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "sysaccess/reg_export.h"
#include "sysaccess/text_util.h"
#include "sysaccess/win_process.h"
#include "sysaccess/win_util.h"

namespace vantrel {

namespace {

HKEY hkey(RegCalls::Key k) { return static_cast<HKEY>(k); }

}  // namespace

RegCalls RegCalls::system() {
  RegCalls c;
  c.open = [](Key root, const std::string& sub, std::uint32_t access, Key* out) -> long {
    HKEY h = nullptr;
    LONG r = RegOpenKeyExW(hkey(root), win::widen(sub).c_str(), 0, access, &h);
    *out = h;
    return r;
  };
  c.create = [](Key root, const std::string& sub, std::uint32_t access, Key* out) -> long {
    HKEY h = nullptr;
    LONG r = RegCreateKeyExW(hkey(root), win::widen(sub).c_str(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, access, nullptr, &h, nullptr);
    *out = h;
    return r;
  };
  c.query = [](Key key, const std::string& name, std::uint32_t* type, Bytes* data) -> long {
    std::wstring wname = win::widen(name);
    DWORD size = 256;
    for (;;) {
      data->resize(size);
      DWORD t = 0, n = size;
      LONG r = RegQueryValueExW(hkey(key), wname.c_str(), nullptr, &t, data->data(), &n);
      if (r == ERROR_MORE_DATA) {
        size = std::max<DWORD>(n, size * 2);
        continue;
      }
      if (r != ERROR_SUCCESS) return r;
      data->resize(n);
      *type = t;
      return r;
    }
  };
  c.set = [](Key key, const std::string& name, std::uint32_t type, const Bytes& data) -> long {
    return RegSetValueExW(hkey(key), win::widen(name).c_str(), 0, type,
                          data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()));
  };
  c.delete_value = [](Key key, const std::string& name) -> long {
    return RegDeleteValueW(hkey(key), win::widen(name).c_str());
  };
  c.enum_key = [](Key key, std::uint32_t index, std::string* name) -> long {
    wchar_t buf[256];  // key names are at most 255 characters
    DWORD n = 256;
    LONG r = RegEnumKeyExW(hkey(key), index, buf, &n, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_SUCCESS) *name = win::narrow(std::wstring_view(buf, n));
    return r;
  };
  c.info = [](Key key, std::uint32_t* subkeys, std::uint32_t* values) -> long {
    DWORD s = 0, v = 0;
    LONG r = RegQueryInfoKeyW(hkey(key), nullptr, nullptr, nullptr, &s, nullptr, nullptr, &v,
                              nullptr, nullptr, nullptr, nullptr);
    *subkeys = s;
    *values = v;
    return r;
  };
  c.delete_key = [](Key root, const std::string& sub, std::uint32_t view) -> long {
    return RegDeleteKeyExW(hkey(root), win::widen(sub).c_str(), view, 0);
  };
  c.close = [](Key key) -> long { return RegCloseKey(hkey(key)); };
  c.open_link = [](Key root, const std::string& sub, std::uint32_t access, Key* out) -> long {
    HKEY h = nullptr;
    LONG r = RegOpenKeyExW(hkey(root), win::widen(sub).c_str(), REG_OPTION_OPEN_LINK, access, &h);
    *out = h;
    return r;
  };
  c.is_link = [](Key key, bool* link) -> long {
    DWORD type = 0;
    LONG r = RegQueryValueExW(hkey(key), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    *link = r == ERROR_SUCCESS && type == REG_LINK;
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND || r == ERROR_MORE_DATA ? ERROR_SUCCESS
                                                                                    : r;
  };
  c.delete_open = [](Key key) -> long {
    // RegDeleteKeyEx goes by name and so through a link to its target; only
    // the native call deletes the key behind a handle.
    using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);
    using ToDosErrorFn = ULONG(NTAPI*)(LONG);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto del = ntdll ? reinterpret_cast<NtDeleteKeyFn>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDeleteKey")))
                     : nullptr;
    auto to_dos = ntdll ? reinterpret_cast<ToDosErrorFn>(reinterpret_cast<void*>(
                              GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                        : nullptr;
    if (!del || !to_dos) return ERROR_PROC_NOT_FOUND;
    LONG status = del(static_cast<HANDLE>(key));
    return status == 0 ? ERROR_SUCCESS : static_cast<long>(to_dos(status));
  };
  return c;
}

namespace {

constexpr std::uint32_t kView = KEY_WOW64_64KEY;

HKEY root_of(const std::string& hive) {
  if (hive == "HKLM") return HKEY_LOCAL_MACHINE;
  if (hive == "HKCU") return HKEY_CURRENT_USER;
  if (hive == "HKU") return HKEY_USERS;
  return HKEY_CLASSES_ROOT;  // split_path admits nothing else
}

// Thrown for a failed registry call; carries the Win32 code.
[[noreturn]] void fail(long code, const std::string& what) {
  throw win::win_error(static_cast<std::uint32_t>(code), what);
}

bool is_missing(long code) { return code == ERROR_FILE_NOT_FOUND; }

void put_le(Bytes& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t get_le(const Bytes& b, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < std::min(n, b.size()); ++i) v |= std::uint64_t{b[i]} << (8 * i);
  return v;
}

void put_wide(Bytes& out, const std::string& s) {
  std::wstring w = win::widen(s);
  const auto* p = reinterpret_cast<const std::uint8_t*>(w.data());
  out.insert(out.end(), p, p + w.size() * sizeof(wchar_t));
  out.push_back(0);
  out.push_back(0);
}

std::wstring wide_of(const Bytes& b) {
  std::wstring w(b.size() / 2, L'\0');
  if (!w.empty()) std::memcpy(w.data(), b.data(), w.size() * 2);
  return w;
}

std::string type_problem(std::uint32_t rtype, const char* wanted) {
  return "A registry value of type " + std::to_string(rtype) + " must be " + wanted;
}

// The bytes RegSetValueEx is given for `value` under `rtype`.
Bytes encode(const RegData& value, std::uint32_t rtype) {
  Bytes out;
  bool none = std::holds_alternative<std::monostate>(value);
  switch (rtype) {
    case REG_DWORD_T:
    case REG_QWORD_T: {
      std::uint64_t n = 0;
      if (auto* p = std::get_if<std::uint64_t>(&value)) {
        n = *p;
      } else if (!none) {
        throw std::invalid_argument(type_problem(rtype, "an integer"));
      }
      if (rtype == REG_DWORD_T && n > 0xFFFFFFFFull) {
        throw std::invalid_argument(type_problem(rtype, "an integer from 0 to 4294967295"));
      }
      put_le(out, n, rtype == REG_DWORD_T ? 4 : 8);
      return out;
    }
    case REG_SZ_T:
    case REG_EXPAND_SZ_T: {
      std::string s;
      if (auto* p = std::get_if<std::string>(&value)) {
        s = *p;
      } else if (!none) {
        throw std::invalid_argument(type_problem(rtype, "a text"));
      }
      put_wide(out, s);
      return out;
    }
    case REG_MULTI_SZ_T: {
      if (auto* p = std::get_if<std::vector<std::string>>(&value)) {
        for (const auto& s : *p) put_wide(out, s);
      } else if (!none) {
        throw std::invalid_argument(type_problem(rtype, "a list of texts"));
      }
      // One more NUL ends the list; the empty list is that lone NUL.
      out.push_back(0);
      out.push_back(0);
      return out;
    }
    default:
      if (auto* p = std::get_if<Bytes>(&value)) return *p;
      if (none) return out;
      throw std::invalid_argument(type_problem(rtype, "a byte string"));
  }
}

RegData decode(const Bytes& b, std::uint32_t type) {
  switch (type) {
    case REG_DWORD_T:
      return get_le(b, 4);
    case REG_QWORD_T:
      return get_le(b, 8);
    case REG_SZ_T:
    case REG_EXPAND_SZ_T: {
      std::wstring w = wide_of(b);
      w = w.substr(0, w.find(L'\0'));
      return win::narrow(w);
    }
    case REG_MULTI_SZ_T: {
      std::wstring w = wide_of(b);
      // Written as each text with its NUL, then one NUL for the list: only
      // those are taken off, so empty texts at the end stay. A lone NUL is
      // the empty list; a value written without its final NULs still reads.
      if (w.empty() || w == std::wstring(1, L'\0')) return std::vector<std::string>{};
      if (w.size() >= 2 && w[w.size() - 1] == L'\0' && w[w.size() - 2] == L'\0') w.pop_back();
      if (w.back() == L'\0') w.pop_back();
      std::vector<std::string> out;
      std::size_t start = 0;
      for (;;) {
        std::size_t end = w.find(L'\0', start);
        if (end == std::wstring::npos) {
          out.push_back(win::narrow(std::wstring_view(w).substr(start)));
          return out;
        }
        out.push_back(win::narrow(std::wstring_view(w).substr(start, end - start)));
        start = end + 1;
      }
    }
    default:
      if (b.empty()) return std::monostate{};
      return b;
  }
}

}  // namespace

class WinBackend::Key {
 public:
  Key(const RegCalls* calls, RegCalls::Key k) : calls_(calls), k_(k) {}
  Key(Key&& o) noexcept : calls_(o.calls_), k_(o.k_) { o.k_ = nullptr; }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (k_) calls_->close(k_);
  }
  RegCalls::Key get() const { return k_; }

 private:
  const RegCalls* calls_;
  RegCalls::Key k_;
};

WinBackend::WinBackend() : WinBackend(WinBackendOptions{}) {}
WinBackend::WinBackend(WinBackendOptions options) : opt_(std::move(options)) {
  if (!opt_.start) {
    opt_.start = [tools = opt_.tools](const Command& cmd, double timeout) {
      return win::run_process(cmd, timeout, tools);
    };
  }
}

std::string system_tool(const std::string& relative) {
  return win::narrow(win::system_folder()) + "\\" + relative;
}

WinBackend::Key WinBackend::_open(const std::string& path, bool write, bool create) {
  SplitPath sp = split_path(path);
  std::uint32_t access = (write ? KEY_ALL_ACCESS : KEY_READ) | kView;
  RegCalls::Key k = nullptr;
  long r = create ? opt_.reg.create(root_of(sp.hive), sp.sub, access, &k)
                  : opt_.reg.open(root_of(sp.hive), sp.sub, access, &k);
  if (r != ERROR_SUCCESS) fail(r, "Cannot open " + path);
  return Key(&opt_.reg, k);
}

namespace {
long code_of(const std::system_error& e) { return e.code().value(); }
}  // namespace

std::optional<WinBackend::Key> WinBackend::_open_existing(const std::string& path, bool write) {
  try {
    return _open(path, write, false);
  } catch (const std::system_error& e) {
    if (is_missing(code_of(e))) return std::nullopt;
    throw;
  }
}

std::optional<WinBackend::Key> WinBackend::_open_existing_link(const std::string& path,
                                                               bool write) {
  SplitPath sp = split_path(path);
  std::uint32_t access = (write ? KEY_ALL_ACCESS : KEY_READ) | kView;
  RegCalls::Key k = nullptr;
  long r = opt_.reg.open_link(root_of(sp.hive), sp.sub, access, &k);
  if (is_missing(r)) return std::nullopt;
  if (r != ERROR_SUCCESS) fail(r, "Cannot open " + path);
  return Key(&opt_.reg, k);
}

bool WinBackend::key_exists(const std::string& path) {
  try {
    _open(path, false, false);
    return true;
  } catch (const std::system_error& e) {
    if (is_missing(code_of(e))) return false;
    if (code_of(e) == ERROR_ACCESS_DENIED) return true;
    throw;
  }
}

std::optional<RegValue> WinBackend::reg_get(const std::string& path, const std::string& name) {
  std::optional<Key> k = _open_existing(path, false);
  if (!k) return std::nullopt;
  std::uint32_t type = 0;
  Bytes data;
  long r = opt_.reg.query(k->get(), name, &type, &data);
  if (is_missing(r)) return std::nullopt;
  if (r != ERROR_SUCCESS) fail(r, "Cannot read " + path + "\\" + name);
  return RegValue{decode(data, type), type};
}

void WinBackend::reg_set(const std::string& path, const std::string& name, const RegData& value,
                         std::uint32_t rtype) {
  auto denied = [&] {
    std::throw_with_nested(BackendError("Access denied writing " + path + "\\" + name));
  };
  std::optional<Key> k;
  try {
    k.emplace(_open(path, true, true));
  } catch (const std::system_error& e) {
    if (code_of(e) == ERROR_ACCESS_DENIED) denied();
    throw;
  }
  Bytes data = encode(value, rtype);
  long r = opt_.reg.set(k->get(), name, rtype, data);
  if (r == ERROR_SUCCESS) return;
  if (r == ERROR_ACCESS_DENIED) {
    try {
      fail(r, "Cannot write " + path + "\\" + name);
    } catch (const std::system_error&) {
      denied();
    }
  }
  fail(r, "Cannot write " + path + "\\" + name);
}

void WinBackend::reg_del_value(const std::string& path, const std::string& name) {
  std::optional<Key> k = _open_existing(path, true);
  if (!k) return;
  long r = opt_.reg.delete_value(k->get(), name);
  if (r != ERROR_SUCCESS && !is_missing(r)) fail(r, "Cannot delete " + path + "\\" + name);
}

void WinBackend::key_create(const std::string& path) { _open(path, true, true); }

void WinBackend::key_delete_tree(const std::string& path) {
  SplitPath sp = split_path(path);
  if (sp.sub.find_first_not_of('\\') == std::string::npos) {
    // Would delete every key of the hive before failing on its root.
    throw BackendError("Refusing to delete a whole registry hive: " + path);
  }
  delete_tree(path);
}

bool WinBackend::delete_tree(const std::string& path) {
  SplitPath sp = split_path(path);
  {
    std::optional<Key> k = _open_existing_link(path, true);
    if (!k) return false;
    bool link = false;
    long r = opt_.reg.is_link(k->get(), &link);
    if (r != ERROR_SUCCESS) fail(r, "Cannot read " + path);
    if (link) {
      // Deleted as itself: a delete by name would reach the link's target,
      // outside the tree, where the tree's export cannot bring it back.
      r = opt_.reg.delete_open(k->get());
      if (is_missing(r)) return false;
      if (r != ERROR_SUCCESS) fail(r, "Cannot delete " + path);
      return true;
    }
    // Each deletion moves the next subkey to the front, so index 0 is asked
    // again; a subkey that turns out to be missing when deleted is stepped
    // over, or it would be listed at the front forever.
    std::uint32_t index = 0;
    std::string child;
    while (opt_.reg.enum_key(k->get(), index, &child) == ERROR_SUCCESS) {
      if (!delete_tree(path + "\\" + child)) ++index;
    }
  }
  long r = opt_.reg.delete_key(root_of(sp.hive), sp.sub, kView);
  if (is_missing(r)) return false;
  if (r != ERROR_SUCCESS) fail(r, "Cannot delete " + path);
  return true;
}

bool WinBackend::key_is_empty(const std::string& path) {
  std::optional<Key> k = _open_existing(path, false);
  if (!k) return false;
  std::uint32_t subs = 0, values = 0;
  long r = opt_.reg.info(k->get(), &subs, &values);
  if (r != ERROR_SUCCESS) fail(r, "Cannot read " + path);
  return subs == 0 && values == 0;
}

bool WinBackend::tree_has_values(const std::string& path) {
  std::vector<std::string> children;
  {
    // Opened as links, so that a link answers for itself (its link value)
    // rather than for the key it points to outside the tree.
    std::optional<Key> k = _open_existing_link(path, false);
    if (!k) return false;
    std::uint32_t subs = 0, values = 0;
    long r = opt_.reg.info(k->get(), &subs, &values);
    if (r != ERROR_SUCCESS) fail(r, "Cannot read " + path);
    if (values != 0) return true;
    std::string name;
    for (std::uint32_t i = 0; opt_.reg.enum_key(k->get(), i, &name) == ERROR_SUCCESS; ++i) {
      children.push_back(name);
    }
  }
  for (const auto& child : children) {
    if (tree_has_values(path + "\\" + child)) return true;
  }
  return false;
}

std::vector<std::string> WinBackend::subkeys(const std::string& path) {
  std::optional<Key> k = _open_existing(path, false);
  if (!k) return {};
  std::vector<std::string> out;
  std::string name;
  for (std::uint32_t i = 0; opt_.reg.enum_key(k->get(), i, &name) == ERROR_SUCCESS; ++i) {
    out.push_back(name);
  }
  return out;
}

void WinBackend::invalidate() {
  _appx.reset();
  _features.reset();
}

CmdResult WinBackend::run(const Command& cmd, double timeout) { return opt_.start(cmd, timeout); }

CmdResult WinBackend::ps(const std::string& script, double timeout) {
  return run(Command::list({opt_.powershell, "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                            "Bypass", "-Command", script}),
             timeout);
}

std::string WinBackend::_reg_exe_path(const std::string& path) {
  SplitPath sp = split_path(path);
  return sp.hive + "\\" + sp.sub;
}

void WinBackend::export_key(const std::string& path, const std::filesystem::path& file) {
  CmdResult r = run(Command::list(
      {opt_.reg_exe, "export", _reg_exe_path(path), win::narrow(file.wstring()), "/y", "/reg:64"}));
  if (r.code != 0) throw BackendError("reg export failed: " + strip_ascii_space(r.out));
}

RegExport WinBackend::_read_import(const std::filesystem::path& file, const KeyFilter& allowed) {
  const std::string shown = path_to_utf8(file);
  RegExport exp;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ImportRefused("Cannot read the key export " + shown);
    try {
      exp = read_reg_export(in);
    } catch (const std::exception& e) {
      // The reader's own words, which repeat nothing of the file.
      throw ImportRefused("The key export " + shown + " cannot be imported: " + e.what());
    }
  }
  for (const auto& key : exp.keys) {
    if (!allowed(key.path)) {
      throw ImportRefused("The key export " + shown + " holds a key that may not be imported",
                          key.path);
    }
  }
  return exp;
}

void WinBackend::check_import(const std::filesystem::path& file, const KeyFilter& allowed) {
  _read_import(file, allowed);
}

void WinBackend::import_file(const std::filesystem::path& file, const KeyFilter& allowed) {
  // Read once, into memory: what is written below is what was checked,
  // whatever happens to the file or its folder from here on.
  const RegExport exp = _read_import(file, allowed);
  for (const auto& key : exp.keys) {
    try {
      const Key k = _open(key.path, true, true);
      for (const auto& v : key.values) {
        const long r = opt_.reg.set(k.get(), v.name, v.type, v.data);
        if (r != ERROR_SUCCESS) fail(r, "Cannot write " + key.path + "\\" + v.name);
      }
    } catch (const std::system_error& e) {
      throw BackendError(std::string("reg import failed: ") + e.what());
    }
  }
}

std::set<std::string> WinBackend::appx_names(bool refresh) {
  if (!_appx || refresh) {
    std::set<std::string> names;
    CmdResult r = ps(R"(Get-AppxPackage | ForEach-Object { $_.Name })");
    if (r.code == 0) {
      std::size_t start = 0;
      while (start <= r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        std::string line = strip_ascii_space(r.out.substr(start, end - start));
        if (!line.empty()) names.insert(line);
        start = end + 1;
      }
    }
    _appx = std::move(names);
  }
  return *_appx;
}

std::map<std::string, std::string> WinBackend::features(bool refresh) {
  if (!_features || refresh) {
    std::map<std::string, std::string> feats;
    CmdResult r = ps(
        R"(Get-WindowsOptionalFeature -Online | ForEach-Object { $_.FeatureName + '=' + $_.State })",
        180);
    if (r.code == 0) {
      std::size_t start = 0;
      while (start <= r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        std::string line = strip_ascii_space(r.out.substr(start, end - start));
        if (auto eq = line.find('='); eq != std::string::npos) {
          feats[line.substr(0, eq)] = line.substr(eq + 1);
        }
        start = end + 1;
      }
    }
    _features = std::move(feats);
  }
  return *_features;
}

}  // namespace vantrel
