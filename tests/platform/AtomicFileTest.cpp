/*
 * Tests WriteFileAtomically from the outside. Each case makes a scratch folder with TempDir, puts
 * old content in place with WriteFile, and calls WriteFileAtomically with either a whole string or
 * a producer that feeds pieces through a ContentSink. It then checks the file's bytes, its mode
 * bits and how many entries are left in the folder. Counting entries is how the tests see that no
 * temporary file remains after a success, a throwing producer or a failed rename. The mode and
 * read-only cases depend on process-wide state (umask, effective user), so they restore it or
 * skip.
 */
#include "AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Masks with 07777 so only permission bits remain and the file-type bits are dropped; a file set
// to 0640 compares equal to 0640u. A failed stat is recorded as a test failure, but the zeroed
// mode is still returned.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Counts the folder's direct entries without recursing. The tests expect 1, so a leftover
// temporary file beside the target makes it 2.
std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(WriteFileAtomically, ReplacesContentExactly) {
    TempDir dir;
    const std::string path = dir.file("list.txt");
    // The old content is longer than the new, so a leftover tail would show if the file were
    // overwritten in place instead of replaced.
    WriteFile(path, "a much longer old content\r\n");
    // The explicit length of 10 keeps the bytes after the embedded NUL; built from the bare
    // literal, the string would stop at "new".
    const std::string bytes("new\0bytes\n", 10);
    WriteFileAtomically(path, bytes);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file left behind";
}

TEST(WriteFileAtomically, PiecesMakeTheContentInOrder) {
    TempDir dir;
    const std::string path = dir.file("list.txt");
    WriteFile(path, "old");
    WriteFileAtomically(path, [](const ContentSink& write) {
        write("first\r\n");
        // An empty piece must add nothing, and the 100000-byte piece must arrive whole and after
        // the first piece.
        write("");
        write(std::string(100000, 'x'));
    });
    EXPECT_EQ(ReadFile(path), "first\r\n" + std::string(100000, 'x'));
}

TEST(WriteFileAtomically, FailingProducerLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("list.txt");
    WriteFile(path, "old");
    // The producer's own exception has to come out unchanged as std::runtime_error, not wrapped in
    // another type.
    EXPECT_THROW(WriteFileAtomically(path,
                                     [](const ContentSink& write) {
                                         write("half of the new");
                                         throw std::runtime_error("stopped");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WriteFileAtomically, ExistingFileKeepsItsMode) {
    TempDir dir;
    const std::string path = dir.file("list.txt");
    WriteFile(path, "old");
    // 0640 differs from the 0644 a new file gets under umask 022, so the check shows that the old
    // mode is carried over to the replacement.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteFileAtomically(path, "new");
    EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(WriteFileAtomically, NewFileGetsTheUsualModeUnderTheUmask) {
    TempDir dir;
    // umask is process-wide, so it is restored straight after the call, with nothing that can
    // return early in between.
    const mode_t old = ::umask(022);
    WriteFileAtomically(dir.file("new.txt"), "");
    ::umask(old);
    EXPECT_EQ(ReadFile(dir.file("new.txt")), "");
    // The usual 0666 less umask 022 gives 0644.
    EXPECT_EQ(ModeOf(dir.file("new.txt")), 0644u);
}

TEST(WriteFileAtomically, ReplacesTheTargetOfALink) {
    TempDir dir;
    WriteFile(dir.file("real/list.txt"), "old");
    const std::string link = dir.file("link.txt");
    // The relative target resolves against the link's own folder, giving real/list.txt.
    std::filesystem::create_symlink("real/list.txt", link);
    WriteFileAtomically(link, "new");
    // Renaming onto the link path would turn the link into a regular file; the link must stay a
    // link and the new bytes must land in its target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(dir.file("real/list.txt")), "new");
}

TEST(WriteFileAtomically, FailureLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    // The target is a folder: the rename fails after the temporary file was written.
    std::filesystem::create_directory(dir.file("list.txt"));
    WriteFile(dir.file("list.txt/inside"), "old");
    try {
        WriteFileAtomically(dir.file("list.txt"), "new");
        FAIL() << "expected an error";
    } catch (const std::system_error& e) {
        // The error message must name the target path.
        EXPECT_NE(std::string(e.what()).find(dir.file("list.txt")), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(dir.file("list.txt/inside")), "old");
    // Only the list.txt folder may remain in the scratch folder.
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WriteFileAtomically, MissingFolderIsAnError) {
    TempDir dir;
    EXPECT_THROW(WriteFileAtomically(dir.file("missing/list.txt"), "x"), std::system_error);
    // The missing folder is not created as a side effect.
    EXPECT_FALSE(test::Exists(dir.file("missing")));
}

TEST(WriteFileAtomically, ReadOnlyFolderLeavesTheOldFile) {
    // Root ignores folder write permission, so the expected failure would not happen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    TempDir dir;
    WriteFile(dir.file("ro/list.txt"), "old");
    // 0555 forbids creating entries in ro, so no temporary file can be made beside the target.
    ASSERT_EQ(::chmod(dir.file("ro").c_str(), 0555), 0);
    EXPECT_THROW(WriteFileAtomically(dir.file("ro/list.txt"), "new"), std::system_error);
    EXPECT_EQ(ReadFile(dir.file("ro/list.txt")), "old");
    // Only list.txt may be in ro afterwards.
    EXPECT_EQ(EntriesIn(dir.file("ro")), 1u);
}

}  // namespace
}  // namespace tarvik
