#ifdef _WIN32

#include "RegistryStore.h"

#include <windows.h>

#include <limits>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

[[noreturn]] void ThrowError(LONG error, const std::string& what) {
    char text[512] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    throw RegistryError(what + ": " + (message.empty() ? std::to_string(error) : message));
}

bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                          b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;

    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The size of a value is asked first, then the value is fetched into a buffer of that size; a
// value that grew in between is asked for again.
std::optional<RegistryValue> QueryValue(HKEY key, const std::string& name,
                                        const std::string& keyPath) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> buffer;
    while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
        buffer.resize(size);
        DWORD filled = size;
        result = RegQueryValueExA(key, name.c_str(), nullptr, &type,
                                  buffer.empty() ? nullptr : buffer.data(), &filled);
        if (result == ERROR_SUCCESS) {
            RegistryValue value;
            value.type = static_cast<std::uint32_t>(type);
            value.data.assign(reinterpret_cast<const char*>(buffer.data()), filled);
            if (IsStringType(type) && !value.data.empty() && value.data.back() == '\0') {
                value.data.pop_back();
            }
            return value;
        }
        size = filled;
    }
    if (result == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    ThrowError(result, "Cannot read the value " + name + " of " + keyPath);
}

void SetValue(HKEY key, const std::string& name, const RegistryValue& value,
              const std::string& keyPath) {
    std::string bytes = value.data;
    if (IsStringType(value.type)) {
        bytes.push_back('\0');
    }
    if (bytes.size() > std::numeric_limits<DWORD>::max()) {
        throw RegistryError("The value " + name + " of " + keyPath + " is too large");
    }
    const LONG result = RegSetValueExA(key, name.c_str(), 0, value.type,
                                       reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size()));
    if (result != ERROR_SUCCESS) {
        ThrowError(result, "Cannot write the value " + name + " of " + keyPath);
    }
}

// Holds the changes of one transaction until it ends, so that a change that throws halfway
// leaves the key as it was.
class PendingKey final : public RegistryKey {
public:
    PendingKey(HKEY key, const std::string& keyPath) : key_(key), keyPath_(keyPath) {}

    std::optional<RegistryValue> Get(const std::string& name) const override {
        if (const Change* change = Find(name)) {
            return change->value;
        }
        return QueryValue(key_, name, keyPath_);
    }

    void Set(const std::string& name, const RegistryValue& value) override { Record(name, value); }

    bool Remove(const std::string& name) override {
        const bool existed = Get(name).has_value();
        Record(name, std::nullopt);
        return existed;
    }

    void Apply() const {
        for (const Change& change : changes_) {
            if (change.value) {
                SetValue(key_, change.name, *change.value, keyPath_);
            } else {
                const LONG result = RegDeleteValueA(key_, change.name.c_str());
                if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
                    ThrowError(result,
                               "Cannot delete the value " + change.name + " of " + keyPath_);
                }
            }
        }
    }

private:
    struct Change {
        std::string name;
        std::optional<RegistryValue> value;  // nothing: removed
    };

    const Change* Find(const std::string& name) const {
        for (const Change& change : changes_) {
            if (SameName(change.name, name)) {
                return &change;
            }
        }
        return nullptr;
    }

    void Record(const std::string& name, std::optional<RegistryValue> value) {
        for (Change& change : changes_) {
            if (SameName(change.name, name)) {
                change.value = std::move(value);
                return;
            }
        }
        changes_.push_back(Change{name, std::move(value)});
    }

    HKEY key_;
    std::string keyPath_;
    std::vector<Change> changes_;
};

// Transactions of every process of the user's session take turns on this mutex.
class SessionLock {
public:
    SessionLock() {
        mutex_ = CreateMutexA(nullptr, FALSE, "Local\\TheTarvikProjectRegistry");
        if (mutex_ == nullptr) {
            ThrowError(static_cast<LONG>(GetLastError()), "Cannot create the registry lock");
        }
        const DWORD waited = WaitForSingleObject(mutex_, INFINITE);
        // An abandoned mutex is ours now; its former owner ended without releasing it.
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            const DWORD error = GetLastError();
            CloseHandle(mutex_);
            ThrowError(static_cast<LONG>(error), "Cannot take the registry lock");
        }
    }
    ~SessionLock() {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    HANDLE mutex_ = nullptr;
};

class Win32RegistryStore final : public RegistryStore {
public:
    std::optional<RegistryValue> Read(const std::string& keyPath,
                                      const std::string& name) override {
        KeyHandle key;
        const LONG result =
            RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_QUERY_VALUE, key.out());
        if (result == ERROR_FILE_NOT_FOUND) {
            return std::nullopt;
        }
        if (result != ERROR_SUCCESS) {
            ThrowError(result, "Cannot open " + keyPath);
        }
        return QueryValue(key.get(), name, keyPath);
    }

    bool Transact(const std::string& keyPath, bool create,
                  const std::function<void(RegistryKey&)>& change) override {
        const SessionLock lock;
        KeyHandle key;
        const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
        LONG result = ERROR_SUCCESS;
        if (create) {
            result = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, access, nullptr, key.out(), nullptr);
        } else {
            result = RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, access, key.out());
            if (result == ERROR_FILE_NOT_FOUND) {
                return false;
            }
        }
        if (result != ERROR_SUCCESS) {
            ThrowError(result, "Cannot open " + keyPath);
        }
        PendingKey pending(key.get(), keyPath);
        change(pending);
        pending.Apply();
        return true;
    }
};

}  // namespace

std::unique_ptr<RegistryStore> OpenUserRegistry() {
    return std::make_unique<Win32RegistryStore>();
}

}  // namespace tarvik

#endif  // _WIN32
