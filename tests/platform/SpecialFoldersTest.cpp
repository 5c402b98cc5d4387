/*
 * Tests the special-folder lookups with HOME and XDG_DATA_HOME set, empty or removed through
 * ScopedEnv. The application-data folder is XDG_DATA_HOME, or HOME/.local/share when that is
 * unset, with no closing separator. The search root is a dot-folder below HOME and ends with a
 * separator. Other folder ids give an empty string.
 */
#include "SpecialFolders.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::ScopedEnv;

TEST(SpecialFolders, AppDataIsXdgDataHomeWithoutClosingSeparator) {
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv data("XDG_DATA_HOME", "/data/home/");
    // The trailing separator is dropped: "/data/home/" becomes "/data/home".
    EXPECT_EQ(SystemSpecialFolderPath(CSIDL_APPDATA), "/data/home");
}

TEST(SpecialFolders, AppDataFallsBackToLocalShareBelowHome) {
    ScopedEnv home("HOME", "/home/someone/");
    // nullptr removes the variable and "" leaves it empty; both fall back to HOME. The trailing
    // separator on HOME is not doubled.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv data("XDG_DATA_HOME", unset);
        EXPECT_EQ(SystemSpecialFolderPath(CSIDL_APPDATA), "/home/someone/.local/share");
    }
}

TEST(SpecialFolders, OtherFoldersAreUnknown) {
    ScopedEnv data("XDG_DATA_HOME", "/data/home");
    // An id other than CSIDL_APPDATA gives an empty string even though XDG_DATA_HOME is set.
    EXPECT_EQ(SystemSpecialFolderPath(0x0005), "");
}

TEST(SpecialFolders, MozillaRootLiesBelowHome) {
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv data("XDG_DATA_HOME", "/elsewhere");
    // The root ignores XDG_DATA_HOME and ends with the separator.
    EXPECT_EQ(MozillaSearchRoot(), "/home/someone/.mozilla/");
    EXPECT_EQ(PathSeparator(), '/');
}

TEST(SpecialFolders, WithoutHomeVariableTheAccountsHomeIsUsed) {
    ScopedEnv home("HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    const std::string root = MozillaSearchRoot();
    // The account running the tests may have any home; it is taken from the password database.
    if (root.empty()) {
        EXPECT_EQ(SystemSpecialFolderPath(CSIDL_APPDATA), "");
    } else {
        // "/.mozilla/" is 10 characters, so cutting them off leaves the home folder.
        ASSERT_GE(root.size(), 10u);
        EXPECT_EQ(root.substr(root.size() - 10), "/.mozilla/");
        // Both lookups must come from the same home folder.
        EXPECT_EQ(SystemSpecialFolderPath(CSIDL_APPDATA),
                  root.substr(0, root.size() - 10) + "/.local/share");
    }
}

}  // namespace
}  // namespace tarvik
