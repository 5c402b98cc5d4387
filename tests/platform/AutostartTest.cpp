/*
 * Tests the autostart entry helpers in a scratch configuration folder, chosen through
 * XDG_CONFIG_HOME or through HOME when that variable is empty. Each write is checked twice: the
 * raw Exec line must match the Desktop Entry quoting, and ReadAutostartEntry must give back the
 * original path, so quoting and parsing are tested as a pair. Reading must also cope with
 * hand-written entries. RunningExecutablePath is compared with the resolved /proc/self/exe link.
 */
#include "Autostart.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// Returns the Exec line without its newline, or empty if there is none. Because the search needs a
// preceding newline, an Exec key on the very first line is not found. If Exec is the last line and
// has no newline, end is npos and substr takes the rest.
std::string ExecLine(const std::string& entry) {
    const auto start = entry.find("\nExec=");
    if (start == std::string::npos) {
        return {};
    }
    const auto end = entry.find('\n', start + 1);
    return entry.substr(start + 1, end - start - 1);
}

TEST(Autostart, EntryGivesBackThePathItWasWrittenWith) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
    const std::string entry = dir.file("config/autostart/TheTarvikProject.desktop");
    // Paths with a space, quote, dollar, backtick or backslash are quoted. A quote becomes \\" in
    // the file: one backslash from the Exec quoting, doubled again by string escaping. A percent
    // sign is doubled without quotes, and a newline becomes the two characters backslash and n.
    const struct {
        const char* path;
        const char* exec;  // as the Desktop Entry format writes it
    } cases[] = {
        {"/usr/bin/tarvik", "Exec=/usr/bin/tarvik"},
        {"/home/a b/My Programs/tarvik", "Exec=\"/home/a b/My Programs/tarvik\""},
        {"/x/\"quoted\"/tarvik", "Exec=\"/x/\\\\\"quoted\\\\\"/tarvik\""},
        {"/x/$HOME/tarvik", "Exec=\"/x/\\\\$HOME/tarvik\""},
        {"/x/back\\slash/tarvik", "Exec=\"/x/back\\\\\\\\slash/tarvik\""},
        {"/x/`id`/tarvik", "Exec=\"/x/\\\\`id\\\\`/tarvik\""},
        {"/x/100%/tarvik", "Exec=/x/100%%/tarvik"},
        {"/x/line\nbreak/tarvik", "Exec=\"/x/line\\nbreak/tarvik\""},
    };
    // Each write replaces the previous entry, so after the loop the file holds the last case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WriteAutostartEntry(c.path);
        const std::string text = ReadFile(entry);
        EXPECT_EQ(ExecLine(text), c.exec);
        EXPECT_EQ(ReadAutostartEntry(), c.path);
    }
    // The whole file has a fixed group header and keys in this order, with the last case's Exec.
    EXPECT_EQ(ReadFile(entry),
              "[Desktop Entry]\nType=Application\nName=Tarvik\nExec=\"/x/line\\nbreak/tarvik\"\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(Autostart, DeleteRemovesTheEntryAndMissingReadsEmpty) {
    TempDir dir;
    // An empty XDG_CONFIG_HOME counts as unset, so HOME/.config is used.
    ScopedEnv config("XDG_CONFIG_HOME", "");
    ScopedEnv home("HOME", dir.file("home").c_str());
    EXPECT_EQ(ReadAutostartEntry(), "");
    // Deleting an entry that does not exist must not throw.
    DeleteAutostartEntry();  // nothing to delete

    WriteAutostartEntry("/opt/tarvik/tarvik");
    EXPECT_TRUE(Exists(dir.file("home/.config/autostart/TheTarvikProject.desktop")));
    EXPECT_EQ(ReadAutostartEntry(), "/opt/tarvik/tarvik");
    DeleteAutostartEntry();
    EXPECT_FALSE(Exists(dir.file("home/.config/autostart/TheTarvikProject.desktop")));
    EXPECT_EQ(ReadAutostartEntry(), "");
}

TEST(Autostart, HandWrittenEntryIsRead) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
    const std::string entry = dir.file("config/autostart/TheTarvikProject.desktop");
    // CRLF line endings are accepted; with no Exec key the result is empty.
    WriteFile(entry, "[Desktop Entry]\r\nName=Tarvik\r\n");
    EXPECT_EQ(ReadAutostartEntry(), "") << "no Exec";

    // Only Exec inside [Desktop Entry] counts: the Exec in another group and the localized
    // Exec[de] are skipped. Spaces around = are allowed, and only the quoted first argument is
    // returned, so /tray is dropped.
    WriteFile(entry,
              "# mine\n[Other Group]\nExec=/not/this\n[Desktop Entry]\nExec[de]=/nor/this\n"
              "Exec = \"/a b/tarvik\" /tray\n");
    EXPECT_EQ(ReadAutostartEntry(), "/a b/tarvik");
}

TEST(Autostart, RunningExecutableIsThisTest) {
    const std::string path = RunningExecutablePath();
    // The path is compared with the canonical form, so it must be absolute with links resolved.
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(path.front(), '/');
}

}  // namespace
}  // namespace tarvik
