/*
 * Builds REG_DWORD and REG_SZ values in the byte form RegistryValue keeps.
 */
#include "RegistryStore.h"

namespace tarvik {

RegistryValue RegistryValue::Dword(std::uint32_t value) {
    RegistryValue result;
    result.type = REG_DWORD;
    // Lowest byte first: 0x12345678 gives bytes 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) {
        result.data.push_back(static_cast<char>((value >> shift) & 0xffu));
    }
    return result;
}

RegistryValue RegistryValue::Text(const std::string& text) {
    RegistryValue result;
    result.type = REG_SZ;
    result.data = text;
    return result;
}

}  // namespace tarvik
