/*
 * Reads typed values from a RegistryStore and keeps the cookie counter under the program's key. A
 * value arrives as a type tag and raw bytes. DwordOf takes a REG_DWORD's four bytes least
 * significant first. The Boolean and text readers throw SettingReadError on a wrong type, and
 * ReadStoredSweepOptions turns that into true. Each counter function does its read and write
 * inside one store.Transact call on kProgramKey.
 */
#include "Settings.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <optional>

namespace tarvik {

namespace {

constexpr const char* kCookieCount = "CookieCount";

// The number a REG_DWORD holds; nothing for a value of another type or size.
std::optional<std::uint32_t> DwordOf(const std::optional<RegistryValue>& value) {
    if (!value || value->type != REG_DWORD || value->data.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    // Bytes 05 01 00 00 give 0x105, that is 261.
    for (std::size_t i = 4; i-- > 0;) {
        number = (number << 8) | static_cast<unsigned char>(value->data[i]);
    }
    return number;
}

}  // namespace

bool ReadBoolValue(RegistryStore& store, const std::string& keyPath, const std::string& name) {
    const auto number = DwordOf(store.Read(keyPath, name));
    if (!number) {
        throw SettingReadError("The value " + name + " is not a number");
    }
    return *number != 0;
}

std::string ReadTextValue(RegistryStore& store, const std::string& keyPath,
                          const std::string& name) {
    const auto value = store.Read(keyPath, name);
    // Missing or empty data reads as "" before the type is looked at, so an empty value of any
    // type never throws.
    if (!value || value->data.empty()) {
        return {};
    }
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) {
        throw SettingReadError("The value " + name + " is not a text");
    }
    return value->data.substr(0, value->data.find('\0'));
}

std::int32_t ParseInteger(const std::string& text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* digits = begin;
    // Checking the characters first turns away "", a lone sign, spaces and "1e3". A leading '+' is
    // stepped over for from_chars, so "+12" gives 12, while "2147483648" fails as out of range.
    if (digits != end && (*digits == '+' || *digits == '-')) {
        ++digits;
    }
    const bool onlyDigits =
        digits != end && std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; });
    std::int32_t number = 0;
    // from_chars takes a minus but no plus.
    const auto [stop, error] =
        onlyDigits ? std::from_chars(*begin == '+' ? digits : begin, end, number, 10)
                   : std::from_chars_result{begin, std::errc::invalid_argument};
    if (error != std::errc() || stop != end) {
        throw SettingReadError("'" + text + "' is not a valid integer value");
    }
    return number;
}

void AddToCookieCount(RegistryStore& store, std::int32_t n) {
    if (n == 0) {
        return;
    }
    store.Transact(kProgramKey, true, [n](RegistryKey& key) {
        // The sum wraps in 32 bits and a negative n subtracts: with 5 stored and n = -7, the value
        // becomes 0xFFFFFFFE, which ReadAndResetCookieCount returns as -2.
        const std::uint32_t old = DwordOf(key.Get(kCookieCount)).value_or(0);
        key.Set(kCookieCount, RegistryValue::Dword(old + static_cast<std::uint32_t>(n)));
    });
}

std::int32_t ReadAndResetCookieCount(RegistryStore& store) {
    std::int32_t count = 0;
    store.Transact(kProgramKey, true, [&count](RegistryKey& key) {
        // A value that is not a four-byte REG_DWORD stays in place and reports 0.
        if (const auto number = DwordOf(key.Get(kCookieCount))) {
            count = std::bit_cast<std::int32_t>(*number);
            key.Set(kCookieCount, RegistryValue::Dword(0));
        }
    });
    return count;
}

StoredSweepOptions ReadStoredSweepOptions(RegistryStore& store) {
    const auto read = [&store](const char* name) {
        try {
            return ReadBoolValue(store, kProgramKey, name);
        } catch (const SettingReadError&) {
            return true;
        }
    };
    StoredSweepOptions options;
    options.marketing = read("DeleteMarketingCookies");
    options.registry = read("DeleteRegistryCookies");
    options.all = read("DeleteAllCookies");
    return options;
}

}  // namespace tarvik
