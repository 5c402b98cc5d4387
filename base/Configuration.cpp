#include "Configuration.h"

#include "Settings.h"

namespace tarvik {

namespace {

// A REG_SZ of the given name under the program's key replaces the built-in value.
std::string Overridable(RegistryStore& store, const char* name, const char* builtIn) {
    try {
        std::string text = ReadTextValue(store, kProgramKey, name);
        if (!text.empty()) {
            return text;
        }
    } catch (const SettingReadError&) {
        // A value that is not a text is ignored.
    }
    return builtIn;
}

}  // namespace

std::string ProjectServer(RegistryStore& store) {
    return Overridable(store, "ProjectServer", kDefaultProjectServer);
}

std::string StatusReplySalt(RegistryStore& store) {
    return Overridable(store, "StatusReplySalt", kDefaultStatusReplySalt);
}

std::string VersionLabelText() {
    return std::to_string(TARVIK_VERSION_MAJOR) + "." + std::to_string(TARVIK_VERSION_MINOR);
}

}  // namespace tarvik
