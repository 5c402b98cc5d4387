#include "Translation.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "AttachedCatalogues.h"
#include "Autostart.h"

namespace tarvik {

namespace {

struct Language {
    std::string code;
    // Null while no catalogue serves the language: the texts stay English.
    std::shared_ptr<const MoCatalogue> catalogue;
};

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        return std::nullopt;
    }
    return bytes;
}

std::string ProgramFolder() {
    try {
        return std::filesystem::path(RunningExecutablePath()).parent_path().string();
    } catch (const std::exception&) {
        // Without its own folder the program still has the attached catalogues.
        return "";
    }
}

std::shared_ptr<const Language> MakeLanguage(const std::string& code) {
    const std::string folder = ProgramFolder();
    std::shared_ptr<const MoCatalogue> catalogue = LoadCatalogue(code, folder);
    if (!catalogue && code.size() > 2) {
        catalogue = LoadCatalogue(code.substr(0, 2), folder);
    }
    return std::make_shared<const Language>(Language{code, std::move(catalogue)});
}

// The one piece of global state: the language every lookup answers in. Swapped whole, so that a
// lookup on another thread sees either the old or the new language, never a mix.
std::atomic<std::shared_ptr<const Language>>& Current() {
    static std::atomic<std::shared_ptr<const Language>> current(
        MakeLanguage(EnvironmentLanguage()));
    return current;
}

}  // namespace

std::shared_ptr<const MoCatalogue> LoadCatalogue(const std::string& code,
                                                 const std::string& programFolder) {
    const std::string name = "locale/" + code + "/LC_MESSAGES/default.mo";
    std::optional<MoCatalogue> catalogue;
    if (const std::optional<std::string_view> attached = AttachedCatalogue(name)) {
        catalogue = ParseMoCatalogue(*attached);
    }
    if (!catalogue && !programFolder.empty()) {
        if (const std::optional<std::string> bytes =
                ReadWholeFile(std::filesystem::path(programFolder) / name)) {
            catalogue = ParseMoCatalogue(*bytes);
        }
    }
    if (!catalogue) {
        return nullptr;
    }
    return std::make_shared<const MoCatalogue>(std::move(*catalogue));
}

std::string Translate(std::string_view english) {
    const std::shared_ptr<const Language> language = Current().load();
    if (language->catalogue) {
        if (const std::optional<std::string_view> translation =
                language->catalogue->Find(english)) {
            return std::string(*translation);
        }
    }
    return std::string(english);
}

void SelectLanguage(const std::string& code) {
    Current().store(MakeLanguage(code));
}

std::string CurrentLanguage() {
    return Current().load()->code;
}

std::string EnvironmentLanguage() {
    const char* lang = std::getenv("LANG");
    if (lang != nullptr && *lang != '\0') {
        const std::string_view value(lang);
        return std::string(value.substr(0, value.find('.')));
    }
    // The user's locale as the C library would take it for messages, read from the environment
    // so that the process's own locale stays untouched.
    for (const char* name : {"LC_ALL", "LC_MESSAGES"}) {
        const char* setting = std::getenv(name);
        if (setting == nullptr) {
            continue;
        }
        std::string_view value(setting);
        value = value.substr(0, value.find_first_of(".@"));
        if (!value.empty() && value != "C" && value != "POSIX") {
            return std::string(value);
        }
    }
    return "en";
}

}  // namespace tarvik
