#ifdef _WIN32

// Before windows.h, whose REG_ macros would otherwise meet the store's own names.
#include "Autostart.h"
#include "RegistryStore.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace tarvik {

namespace {

constexpr const char* kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kEntryName = "TheTarvikProject";

}  // namespace

std::string ReadAutostartEntry() {
    try {
        const auto value = OpenUserRegistry()->Read(kRunKeyPath, kEntryName);
        if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) {
            return {};
        }
        std::string text = value->data.substr(0, value->data.find('\0'));
        // Written quoted; an entry written by hand may not be.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
        return text;
    } catch (const RegistryError&) {
        // A Run key that cannot be opened counts as no entry.
        return {};
    }
}

void WriteAutostartEntry(const std::string& executablePath) {
    // Quoted: the system would read an unquoted path with blanks as a shorter program name
    // followed by arguments, and could start another program.
    const RegistryValue entry = RegistryValue::Text("\"" + executablePath + "\"");
    OpenUserRegistry()->Transact(kRunKeyPath, true,
                                 [&](RegistryKey& key) { key.Set(kEntryName, entry); });
}

void DeleteAutostartEntry() {
    try {
        OpenUserRegistry()->Transact(kRunKeyPath, false,
                                     [](RegistryKey& key) { key.Remove(kEntryName); });
    } catch (const RegistryError&) {
        // Whether there was anything to delete does not matter.
    }
}

std::string RunningExecutablePath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw std::runtime_error("Cannot find the running program's file");
        }
        // A full buffer means the path was cut.
        if (length < buffer.size()) {
            return std::string(buffer.data(), length);
        }
        if (buffer.size() >= 32768) {
            throw std::runtime_error("The running program's path is too long");
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tarvik

#endif  // _WIN32
