/*
 * Tests the data folder setup. DataFolderPathFor turns a base folder into the project folder's
 * path. SetUpDataFolder picks its base from XDG_DATA_HOME or HOME, creates the folder and reports
 * failure through an ErrorBoxPort callback. Each SetUpDataFolder test first points the environment
 * at a fresh TempDir, then reads DataFolder(), so DataFolder() is expected to return the folder
 * that the last successful SetUpDataFolder chose.
 */
#include "DataFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(DataFolderPathFor, AppendsTheProjectFolderWithSeparators) {
    EXPECT_EQ(DataFolderPathFor("/home/u/.local/share"), "/home/u/.local/share/TheTarvikProject/");
    // A trailing separator on the base is not doubled. An empty base still gets a leading
    // separator, so in every case shown the result starts and ends with '/'.
    EXPECT_EQ(DataFolderPathFor("/home/u/.local/share/"), "/home/u/.local/share/TheTarvikProject/");
    EXPECT_EQ(DataFolderPathFor(""), "/TheTarvikProject/");
}

// Records each error-box call: calls counts them, and caption and text keep the last call's
// values. The port lambda captures this, so the box must outlive every call made through the
// returned port.
struct RecordedBox {
    int calls = 0;
    std::string caption;
    std::string text;
    ErrorBoxPort port() {
        return [this](const std::string& c, const std::string& t) {
            ++calls;
            caption = c;
            text = t;
        };
    }
};

TEST(SetUpDataFolder, CreatesTheFolderAndItsMissingParents) {
    TempDir dir;
    // With XDG_DATA_HOME given nullptr, the test expects the base to be HOME plus .local/share.
    // HOME points at a folder that does not exist yet, so every level has to be created.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", (dir.path() + "home").c_str());
    RecordedBox box;
    ASSERT_TRUE(SetUpDataFolder(box.port()));
    EXPECT_EQ(DataFolder(), dir.path() + "home/.local/share/TheTarvikProject/");
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder()));
    EXPECT_EQ(box.calls, 0);

    struct stat info {};
    ASSERT_EQ(::stat((dir.path() + "home/.local").c_str(), &info), 0);
    // Masking with 077 keeps only the group and other permission bits; 0 means only the owner can
    // use the created .local folder.
    EXPECT_EQ(info.st_mode & 077, 0u) << "folders made for the user are the user's alone";
}

TEST(SetUpDataFolder, ExistingFolderIsKept) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    // A file already inside the folder proves that an existing folder is accepted and its contents
    // are left alone.
    test::WriteFile(dir.file("TheTarvikProject/CustomWhitelist.txt"), "a\n");
    RecordedBox box;
    ASSERT_TRUE(SetUpDataFolder(box.port()));
    EXPECT_EQ(DataFolder(), dir.path() + "TheTarvikProject/");
    EXPECT_EQ(test::ReadFile(DataFolder() + "CustomWhitelist.txt"), "a\n");
    EXPECT_EQ(box.calls, 0);
}

TEST(SetUpDataFolder, FileInTheWayShowsTheErrorBox) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    // A plain file sits where the folder should go, so creation must fail, show the box exactly
    // once with the fixed CRLF-separated text, and leave the file unchanged.
    test::WriteFile(dir.file("TheTarvikProject"), "not a folder");
    RecordedBox box;
    EXPECT_FALSE(SetUpDataFolder(box.port()));
    EXPECT_EQ(box.calls, 1);
    EXPECT_EQ(box.caption, "Error writing Application Data");
    EXPECT_EQ(box.text,
              "Could not create application data directory.\r\n\r\n"
              "This means that your setup is broken because you do not have sufficient "
              "permissions.\r\n\r\nPlease contact your system administrator");
    EXPECT_EQ(test::ReadFile(dir.file("TheTarvikProject")), "not a folder");
}

}  // namespace
}  // namespace tarvik
