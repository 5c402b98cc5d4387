/*
 * Tests FindFilesByName(folder, name, list), which searches a folder tree and appends the full
 * path of each entry whose name matches exactly, with case counted. Each test builds a tree in a
 * TempDir with WriteFile, runs the search and checks the list. Folder listing order is not fixed,
 * so results are compared through Sorted, except in the test that checks how finds are grouped.
 */
#include "FileSearch.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::TempDir;
using test::WriteFile;

// Takes the list by value and sorts the copy, so two lists can be compared whatever order the
// folders were listed in.
TStringList Sorted(TStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

TEST(FindFilesByName, FindsExactNamesAtAnyDepth) {
    TempDir dir;
    WriteFile(dir.file("cookies.txt"), "");
    WriteFile(dir.file("a/b/c/d/e/cookies.txt"), "");
    WriteFile(dir.file("p/Cookies.txt"), "");
    WriteFile(dir.file("p/cookies.txt.bak"), "");
    WriteFile(dir.file(".hidden/cookies.txt"), "");
    // The list starts non-empty to show that the search appends instead of clearing. Cookies.txt
    // and cookies.txt.bak must not match, while hidden and deeply nested folders are searched.
    TStringList list{"before"};
    FindFilesByName(dir.path(), "cookies.txt", list);
    EXPECT_EQ(list.front(), "before");
    list.erase(list.begin());
    EXPECT_EQ(Sorted(list), Sorted({dir.file("cookies.txt"), dir.file("a/b/c/d/e/cookies.txt"),
                                    dir.file(".hidden/cookies.txt")}));
}

TEST(FindFilesByName, AddsTheSeparatorToTheFolder) {
    TempDir dir;
    WriteFile(dir.file("p/cookies.txt"), "");
    std::string folder = dir.path();
    // Dropping the root's trailing '/' checks that the search inserts the separator itself, giving
    // .../p/cookies.txt and not a path glued to the folder name.
    folder.pop_back();
    TStringList list;
    FindFilesByName(folder, "cookies.txt", list);
    EXPECT_EQ(list, TStringList{dir.file("p/cookies.txt")});
}

TEST(FindFilesByName, SubfolderIsSearchedBeforeTheRestOfItsFolder) {
    TempDir dir;
    for (const char* top : {"one/", "two/"}) {
        WriteFile(dir.file(top) + "cookies.txt", "");
        WriteFile(dir.file(top) + "deeper/cookies.txt", "");
    }
    TStringList list;
    FindFilesByName(dir.path(), "cookies.txt", list);
    ASSERT_EQ(list.size(), 4u);
    // Whatever order the folders are listed in, each top folder's finds stay together.
    for (const char* top : {"one/", "two/"}) {
        const auto first = std::find(list.begin(), list.end(), dir.file(top) + "cookies.txt");
        const auto second =
            std::find(list.begin(), list.end(), dir.file(top) + "deeper/cookies.txt");
        ASSERT_NE(first, list.end());
        ASSERT_NE(second, list.end());
        // The two finds under one top folder must sit next to each other. This shows that a
        // subfolder is searched in full before the rest of its parent's entries, whichever top
        // folder is listed first.
        EXPECT_EQ(std::abs(first - second), 1) << top;
    }
}

TEST(FindFilesByName, FolderNamedLikeTheFileIsSearchedNotAppended) {
    TempDir dir;
    // A folder called cookies.txt is not reported itself, but it is searched into.
    WriteFile(dir.file("cookies.txt/cookies.txt"), "");
    TStringList list;
    FindFilesByName(dir.path(), "cookies.txt", list);
    EXPECT_EQ(list, TStringList{dir.file("cookies.txt/cookies.txt")});
}

TEST(FindFilesByName, LinksToFoldersAreNotFollowedLinksToFilesCount) {
    TempDir dir;
    WriteFile(dir.file("real/cookies.txt"), "");
    WriteFile(dir.file("target.txt"), "");
    std::filesystem::create_directory_symlink(dir.path(), dir.file("real/loop"));
    std::filesystem::create_directory_symlink("../real", dir.file("real/up"));
    std::filesystem::create_directories(dir.file("linked"));
    // loop points back at the root and up points at real itself; following either would revisit
    // folders endlessly. A file link named cookies.txt still counts as a find.
    std::filesystem::create_symlink("../target.txt", dir.file("linked/cookies.txt"));
    TStringList list;
    FindFilesByName(dir.path(), "cookies.txt", list);
    EXPECT_EQ(Sorted(list), Sorted({dir.file("real/cookies.txt"), dir.file("linked/cookies.txt")}));
}

TEST(FindFilesByName, MissingRootAddsNothing) {
    TempDir dir;
    TStringList list;
    // A missing root adds nothing and throws nothing. The second call, on a tree with no matches,
    // also adds nothing.
    FindFilesByName(dir.file("missing"), "cookies.txt", list);
    FindFilesByName(dir.path(), "cookies.txt", list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace tarvik
