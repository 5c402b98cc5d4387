#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

// Registry value types, numbered as the system numbers them. windows.h defines the same names
// as macros; when it came first, its definitions serve.
#ifndef REG_SZ
enum : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};
#endif

// One stored value: its type and its data bytes as the system keeps them (a REG_DWORD is four
// bytes, little-endian; a REG_SZ its characters without the closing NUL).
struct RegistryValue {
    std::uint32_t type = REG_NONE;
    std::string data;

    static RegistryValue Dword(std::uint32_t value);
    static RegistryValue Text(const std::string& text);  // REG_SZ
};

// A store that cannot be read or written; the message says which file or key and why.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The values of one key as a transaction sees them. Names are compared without regard to case;
// a value written under another letter case replaces the existing one and keeps its spelling.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    virtual std::optional<RegistryValue> Get(const std::string& name) const = 0;
    virtual void Set(const std::string& name, const RegistryValue& value) = 0;
    // True when the value existed.
    virtual bool Remove(const std::string& name) = 0;
};

// The current user's registry (HKEY_CURRENT_USER). Key paths are below it, e.g.
// "Software\\TheTarvikProject", compared without regard to case.
class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    // A value, or nothing when the key or the value is missing. Throws RegistryError when the
    // store cannot be read.
    virtual std::optional<RegistryValue> Read(const std::string& keyPath,
                                              const std::string& name) = 0;

    // Runs `change` on the key (created when `create` is true and it is missing) as one
    // read-modify-write that no other thread or process interleaves with; the changes are saved
    // atomically when `change` returns. With `create` false and the key missing, `change` is not
    // run and false comes back. Throws RegistryError.
    virtual bool Transact(const std::string& keyPath, bool create,
                          const std::function<void(RegistryKey&)>& change) = 0;
};

// The user's store: on Linux the REGEDIT4 text file $XDG_CONFIG_HOME/TheTarvikProject/
// registry.reg (else ~/.config/...); on Windows the registry itself.
std::unique_ptr<RegistryStore> OpenUserRegistry();

#ifndef _WIN32
// The REGEDIT4 file store on a given file (tests, other locations). Reads skip lines they do not
// understand; before such a file is first replaced, a copy of it is kept beside it
// (<file>.broken-<time>) and one line on standard error says so. Comment lines are not kept.
std::unique_ptr<RegistryStore> OpenRegistryFile(const std::string& path);
#endif

}  // namespace tarvik
