#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "RegistryStore.h"

namespace tarvik {

// The program's key, and the key that holds the log-on entries on Windows.
inline constexpr const char* kProgramKey = "Software\\TheTarvikProject";
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A stored value that is missing or does not read by the rules below.
class SettingReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A Boolean must be a REG_DWORD; any value other than 0 is true. Throws SettingReadError for a
// missing value or another type.
bool ReadBoolValue(RegistryStore& store, const std::string& keyPath, const std::string& name);
// A missing or empty value reads as ""; REG_SZ and REG_EXPAND_SZ up to the first NUL; any other
// type throws SettingReadError.
std::string ReadTextValue(RegistryStore& store, const std::string& keyPath,
                          const std::string& name);
// A signed 32-bit decimal integer with an optional sign; throws SettingReadError otherwise.
std::int32_t ParseInteger(const std::string& text);

// Adds n to CookieCount (a REG_DWORD; a missing or mistyped value counts as 0), in 32-bit
// arithmetic. n == 0 touches nothing. Never interleaves with ReadAndResetCookieCount, also not
// across processes. Throws RegistryError when the write fails.
void AddToCookieCount(RegistryStore& store, std::int32_t n);

// Reads CookieCount as an integer and sets it to 0; a missing or unreadable value gives 0 and
// stays as it is. The key is created when missing.
std::int32_t ReadAndResetCookieCount(RegistryStore& store);

// The sweep options as stored (DeleteMarketingCookies, DeleteRegistryCookies,
// DeleteAllCookies), each falling back to the form default (true) when it does not read.
struct StoredSweepOptions {
    bool marketing = true;
    bool registry = true;
    bool all = true;
};
StoredSweepOptions ReadStoredSweepOptions(RegistryStore& store);

}  // namespace tarvik
