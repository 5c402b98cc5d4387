/*
 * Gives a test its own data folder: a fresh temporary folder becomes XDG_DATA_HOME, the data
 * folder is set up below it, and Write and Read reach its files by name.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "DataFolder.h"
#include "support/TempDir.h"

namespace tarvik::test {

// A DataFolder of its own below a temporary XDG_DATA_HOME.
class DataFolderFixture {
public:
    DataFolderFixture() : env_("XDG_DATA_HOME", home_.path().c_str()) {
        if (!SetUpDataFolder([](const std::string&, const std::string&) {})) {
            throw std::runtime_error("no data folder");
        }
    }
    void Write(const std::string& name, std::string_view bytes) const {
        WriteFile(DataFolder() + name, bytes);
    }
    std::string Read(const std::string& name) const { return ReadFile(DataFolder() + name); }

private:
    // Declared before env_, so the folder exists before the variable points at it.
    TempDir home_;
    ScopedEnv env_;
};

}  // namespace tarvik::test
