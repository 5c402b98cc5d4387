/*
 * Tests the file-backed registry store, which keeps keys and values in a REGEDIT4 text file.
 * Changes go through Transact, which hands a RegistryKey to a callback; the file stays untouched
 * when the callback throws or changes nothing. Reads go through Read, which returns an optional
 * value. The helpers build typed values, wrap a single Set in a creating Transact, list a folder,
 * and find backup copies named registry.reg.broken-*. The cases cover every value type,
 * case-insensitive names, keeping hand-edited content, a one-time backup of a damaged file, the
 * create flag, folder permissions, and the location taken from the environment.
 */
#include "RegistryStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// Key path without a hive; the file writes it under HKEY_CURRENT_USER.
constexpr const char* kKey = "Software\\TheTarvikProject";

// Builds a value with any type code and raw data, including codes with no helper (7, 11) and
// malformed data such as a two-byte REG_DWORD.
RegistryValue Typed(std::uint32_t type, std::string data) {
    RegistryValue value;
    value.type = type;
    value.data = std::move(data);
    return value;
}

void Put(RegistryStore& store, const std::string& key, const std::string& name,
         const RegistryValue& value) {
    // create is true, so the key is made if it is missing.
    store.Transact(key, true, [&](RegistryKey& k) { k.Set(name, value); });
}

// Sorted so results do not depend on directory order.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Paths are built by plain concatenation, so folder must end with a separator.
std::vector<std::string> BrokenCopiesIn(const std::string& folder) {
    std::vector<std::string> copies;
    for (const auto& name : FilesIn(folder)) {
        if (name.rfind("registry.reg.broken-", 0) == 0) {
            copies.push_back(folder + name);
        }
    }
    return copies;
}

// A missing value never matches; otherwise type and raw bytes must both be equal.
bool SameValue(const std::optional<RegistryValue>& a, const RegistryValue& b) {
    return a && a->type == b.type && a->data == b.data;
}

TEST(RegistryFile, EveryTypeSurvivesAWriteAndARead) {
    std::string binary;
    // 100 bytes is long enough to make the hex line wrap.
    for (int i = 0; i < 100; ++i) {
        binary.push_back(static_cast<char>(i * 7));
    }
    const struct {
        const char* name;
        RegistryValue value;
    } cases[] = {
        {"Text", RegistryValue::Text("plain text")},
        {"Escapes", RegistryValue::Text("C:\\Program Files\\\"x\"\\")},
        {"Empty", RegistryValue::Text("")},
        {"Nul", RegistryValue::Text(std::string("a\0b", 3))},
        {"TrailingNul", RegistryValue::Text(std::string("a\0", 2))},
        {"LineBreaks", RegistryValue::Text("one\r\ntwo\nthree\r")},
        {"Expand", Typed(REG_EXPAND_SZ, "%HOME%\\x")},
        {"DwordZero", RegistryValue::Dword(0)},
        {"DwordMax", RegistryValue::Dword(0xffffffffu)},
        {"ShortDword", Typed(REG_DWORD, "\x01\x02")},
        {"Binary", Typed(REG_BINARY, binary)},
        {"EmptyBinary", Typed(REG_BINARY, "")},
        {"None", Typed(REG_NONE, "x")},
        {"Multi", Typed(7, std::string("a\0b\0\0", 5))},
        {"Qword", Typed(11, std::string("\x01\0\0\0\0\0\0\x80", 8))},
        {"", RegistryValue::Text("the default value")},
        {"Odd \"name\" \\ =", RegistryValue::Dword(3)},
    };
    TempDir dir;
    const std::string path = dir.file("cfg/registry.reg");
    // Written through one store and read through a fresh one, so the values come from the file and
    // not from memory.
    OpenRegistryFile(path)->Transact(kKey, true, [&](RegistryKey& key) {
        for (const auto& c : cases) {
            key.Set(c.name, c.value);
        }
    });
    const auto store = OpenRegistryFile(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameValue(store->Read(kKey, c.name), c.value));
    }

    // The file must start with the REGEDIT4 header, a blank line and the key under
    // HKEY_CURRENT_USER.
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\TheTarvikProject]\n", 0), 0u)
        << text;
    // Text with an embedded NUL falls back to hex(1) with a closing 00 byte; expandable text is
    // hex(2), also closed by 00. A DWORD is 8 hex digits, and an empty binary value is a bare
    // hex:. The type code is written in hex, so 11 becomes hex(b). The empty name is written as @.
    for (const char* line :
         {"\n\"Text\"=\"plain text\"\n", "\n\"Escapes\"=\"C:\\\\Program Files\\\\\\\"x\\\"\\\\\"\n",
          "\n\"Nul\"=hex(1):61,00,62,00\n", "\n\"DwordMax\"=dword:ffffffff\n",
          "\n\"Expand\"=hex(2):25,48,4f,4d,45,25,5c,78,00\n", "\n\"EmptyBinary\"=hex:\n",
          "\n\"Qword\"=hex(b):01,00,00,00,00,00,00,80\n", "\n@=\"the default value\"\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
    // Long hex data is wrapped with continuation lines.
    EXPECT_NE(text.find(",\\\n  "), std::string::npos) << text;
}

TEST(RegistryFile, KeyAndValueNamesIgnoreCase) {
    TempDir dir;
    const std::string path = dir.file("registry.reg");
    const auto store = OpenRegistryFile(path);
    // Key and value names are matched without regard to case.
    Put(*store, "Software\\TheTarvikProject", "CookieCount", RegistryValue::Dword(1));
    EXPECT_TRUE(SameValue(store->Read("SOFTWARE\\thetarvikproject", "COOKIECOUNT"),
                          RegistryValue::Dword(1)));

    // Another spelling replaces the value and keeps the first spelling of key and value.
    Put(*store, "SOFTWARE\\TheTarvikProject", "cookiecount", RegistryValue::Dword(2));
    EXPECT_TRUE(SameValue(store->Read(kKey, "CookieCount"), RegistryValue::Dword(2)));
    const std::string text = ReadFile(path);
    // Comparing the whole file shows that only one value exists.
    EXPECT_EQ(text,
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\TheTarvikProject]\n"
              "\"CookieCount\"=dword:00000002\n");

    bool removed = false;
    // create is false but the key exists, so the callback runs; Remove reports whether a value was
    // there.
    store->Transact("software\\THETARVIKPROJECT", false,
                    [&](RegistryKey& key) { removed = key.Remove("COOKIECOUNT"); });
    EXPECT_TRUE(removed);
    EXPECT_FALSE(store->Read(kKey, "CookieCount"));
}

TEST(RegistryFile, HandEditedFileIsReadAndItsOtherContentSurvivesAWrite) {
    TempDir dir;
    const std::string path = dir.file("registry.reg");
    // Hand edits to cope with: CRLF, comments, blank lines, spaces around a header, other
    // capitalization, a continuation line, spaces around =, uppercase DWORD, a short dword:7, and
    // other hives.
    WriteFile(path,
              "REGEDIT4\r\n"
              "; written by hand\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
              "\"Name\"=\"other\"\r\n"
              "@=dword:7\r\n"
              "\r\n"
              "\r\n"
              "  [HKEY_CURRENT_USER\\SOFTWARE\\THETARVIKPROJECT]  \r\n"
              "\"Language\"=\"1031\"\r\n"
              "; a comment between values\r\n"
              "\"Blob\"=hex:01,02,\\\r\n"
              "  03,0A\r\n"
              "\"Autodelete\" = DWORD:00000001\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n"
              "\"Kept\"=hex(7):61,00,00\r\n");
    const auto store = OpenRegistryFile(path);
    EXPECT_TRUE(SameValue(store->Read(kKey, "Language"), RegistryValue::Text("1031")));
    EXPECT_TRUE(SameValue(store->Read(kKey, "Blob"), Typed(REG_BINARY, "\x01\x02\x03\x0a")));
    EXPECT_TRUE(SameValue(store->Read(kKey, "Autodelete"), RegistryValue::Dword(1)));
    // The short dword:7 reads as 7, and the @ line is the value with the empty name.
    EXPECT_TRUE(SameValue(store->Read("Software\\Other", ""), RegistryValue::Dword(7)));

    // Captured stderr must stay empty: a fully understood file is not reported as damaged, and no
    // backup is made.
    testing::internal::CaptureStderr();
    Put(*store, kKey, "CookieCount", RegistryValue::Dword(5));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(BrokenCopiesIn(dir.path()).empty());

    // Comments go; keys, values, their spelling and order stay.
    EXPECT_EQ(ReadFile(path),
              "REGEDIT4\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\n"
              "\"Name\"=\"other\"\n"
              "@=dword:00000007\n"
              "\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\THETARVIKPROJECT]\n"
              "\"Language\"=\"1031\"\n"
              "\"Blob\"=hex:01,02,03,0a\n"
              "\"Autodelete\"=dword:00000001\n"
              "\"CookieCount\"=dword:00000005\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n"
              "\"Kept\"=hex(7):61,00,00\n");
}

// Reading a damaged file must never touch it; only the first real write copies it aside.
TEST(RegistryFile, BrokenFileIsKeptAsACopyBeforeItIsFirstReplaced) {
    TempDir dir;
    const std::string path = dir.file("registry.reg");
    // Damaged: no REGEDIT4 header, a meaningless line, and a dword that is not hex.
    const std::string broken =
        "[HKEY_CURRENT_USER\\Software\\TheTarvikProject]\n"
        "\"Language\"=\"1034\"\n"
        "this line means nothing\n"
        "\"Bad\"=dword:xyz\n"
        "\"Autodelete\"=dword:00000000\n";
    WriteFile(path, broken);
    const auto store = OpenRegistryFile(path);

    // Reads give what could be understood and touch nothing.
    EXPECT_TRUE(SameValue(store->Read(kKey, "Language"), RegistryValue::Text("1034")));
    EXPECT_TRUE(SameValue(store->Read(kKey, "Autodelete"), RegistryValue::Dword(0)));
    // The value that could not be parsed is left out.
    EXPECT_FALSE(store->Read(kKey, "Bad"));
    // A Transact that only reads changes nothing, so nothing is written and no backup appears.
    store->Transact(kKey, true, [](RegistryKey& key) { key.Get("Language"); });
    EXPECT_TRUE(BrokenCopiesIn(dir.path()).empty()) << "nothing changed, nothing written";
    EXPECT_EQ(ReadFile(path), broken);

    testing::internal::CaptureStderr();
    // The first change copies the damaged file aside and prints exactly one line naming the copy.
    Put(*store, kKey, "CookieCount", RegistryValue::Dword(1));
    const std::string message = testing::internal::GetCapturedStderr();
    const auto copies = BrokenCopiesIn(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(copies[0]), broken);
    EXPECT_NE(message.find(copies[0]), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

    // Values understood from the damaged file are carried into the new file.
    EXPECT_TRUE(SameValue(store->Read(kKey, "Language"), RegistryValue::Text("1034")));
    EXPECT_TRUE(SameValue(store->Read(kKey, "CookieCount"), RegistryValue::Dword(1)));

    // The new file reads completely: no further copies.
    testing::internal::CaptureStderr();
    // The rewritten file parses completely, so no message and no second copy follow.
    Put(*store, kKey, "CookieCount", RegistryValue::Dword(2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(BrokenCopiesIn(dir.path()).size(), 1u);
}

TEST(RegistryFile, TransactWithoutCreateLeavesAMissingKeyMissing) {
    TempDir dir;
    const std::string path = dir.file("cfg/registry.reg");
    const auto store = OpenRegistryFile(path);
    bool ran = false;
    const auto change = [&](RegistryKey& key) {
        ran = true;
        key.Set("Value", RegistryValue::Dword(1));
    };

    // With create false and the file missing, Transact returns false without running the callback
    // or making folders.
    EXPECT_FALSE(store->Transact(kKey, false, change));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(Exists(dir.file("cfg"))) << "nothing is created for a missing file";

    // The file exists but holds only another key, so the answer is still false and the bytes are
    // unchanged.
    WriteFile(path, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"A\"=\"b\"\n");
    const std::string before = ReadFile(path);
    EXPECT_FALSE(store->Transact(kKey, false, change));
    EXPECT_FALSE(ran);
    EXPECT_EQ(ReadFile(path), before);

    // A key with a key below it exists, as in the registry.
    EXPECT_TRUE(store->Transact("Software", false, change));
    EXPECT_TRUE(ran);
    // The value lands on Software itself, and the key below it keeps its value.
    EXPECT_TRUE(SameValue(store->Read("Software", "Value"), RegistryValue::Dword(1)));
    EXPECT_TRUE(SameValue(store->Read("Software\\Other", "A"), RegistryValue::Text("b")));
}

TEST(RegistryFile, CreateMakesAPrivateFolderAndAnEmptyKey) {
    TempDir dir;
    const std::string path = dir.file("a/b/registry.reg");
    const auto store = OpenRegistryFile(path);
    // An empty callback with create true still writes the header and the key line.
    EXPECT_TRUE(store->Transact(kKey, true, [](RegistryKey&) {}));
    EXPECT_EQ(ReadFile(path), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\TheTarvikProject]\n");
    for (const char* folder : {"a", "a/b"}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &info), 0);
        // Every folder made for the file gets owner-only permissions 0700.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    bool ran = false;
    // The key now exists, so Transact without create runs the callback.
    EXPECT_TRUE(store->Transact(kKey, false, [&](RegistryKey&) { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(RegistryFile, ChangeThatThrowsSavesNothing) {
    TempDir dir;
    const std::string path = dir.file("registry.reg");
    const auto store = OpenRegistryFile(path);
    Put(*store, kKey, "Kept", RegistryValue::Dword(1));
    const std::string before = ReadFile(path);
    // The Set before the throw is discarded and the file bytes stay as they were.
    EXPECT_THROW(store->Transact(kKey, true,
                                 [](RegistryKey& key) {
                                     key.Set("Kept", RegistryValue::Dword(2));
                                     throw std::runtime_error("halfway");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(path), before);
}

TEST(RegistryFile, UnreadableFileIsAnError) {
    TempDir dir;
    // A folder in the file's place cannot be read or replaced.
    std::filesystem::create_directories(dir.file("registry.reg"));
    const auto store = OpenRegistryFile(dir.file("registry.reg"));
    // Both reading and writing report the folder as RegistryError.
    EXPECT_THROW(store->Read(kKey, "Value"), RegistryError);
    EXPECT_THROW(Put(*store, kKey, "Value", RegistryValue::Dword(1)), RegistryError);
}

TEST(UserRegistry, LivesInTheConfigurationFolder) {
    TempDir dir;
    {
        // Each ScopedEnv lives in its own block, so the variable is restored before the next
        // setup.
        ScopedEnv config("XDG_CONFIG_HOME", dir.file("xdg/").c_str());
        Put(*OpenUserRegistry(), kKey, "Where", RegistryValue::Text("xdg"));
    }
    {
        // An empty XDG_CONFIG_HOME counts as unset, so the store moves to HOME/.config.
        ScopedEnv config("XDG_CONFIG_HOME", "");
        ScopedEnv home("HOME", dir.file("home").c_str());
        Put(*OpenUserRegistry(), kKey, "Where", RegistryValue::Text("home"));
    }
    // Reading through OpenRegistryFile at the expected paths shows where each store wrote.
    EXPECT_TRUE(SameValue(
        OpenRegistryFile(dir.file("xdg/TheTarvikProject/registry.reg"))->Read(kKey, "Where"),
        RegistryValue::Text("xdg")));
    EXPECT_TRUE(SameValue(OpenRegistryFile(dir.file("home/.config/TheTarvikProject/registry.reg"))
                              ->Read(kKey, "Where"),
                          RegistryValue::Text("home")));
}

}  // namespace
}  // namespace tarvik
