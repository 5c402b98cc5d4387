/*
 * Tests the settings layer over a registry-style store kept in a file under a temporary directory.
 * It covers typed reads of booleans and text, signed decimal parsing, the cookie counter that is
 * added to and read-and-reset, the stored sweep options, and the server and salt that can be
 * overridden. Each SettingsTest instance gets its own TempDir and opens the store at
 * cfg/registry.reg inside it, and Put and Get go through the program's key. The counter tests
 * check that adding zero writes nothing, that a value of the wrong type counts as zero and that
 * the count wraps in 32 bits. One test races adds from threads and forked processes against resets
 * to show that no count is lost or reported twice.
 */
#include "Settings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Configuration.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;

// Builds a value with any type tag and raw data, such as REG_BINARY or REG_EXPAND_SZ.
RegistryValue Typed(std::uint32_t type, std::string data) {
    RegistryValue value;
    value.type = type;
    value.data = std::move(data);
    return value;
}

class SettingsTest : public testing::Test {
protected:
    void Put(const std::string& name, const RegistryValue& value) {
        store->Transact(kProgramKey, true, [&](RegistryKey& key) { key.Set(name, value); });
    }
    std::optional<RegistryValue> Get(const std::string& name) {
        return store->Read(kProgramKey, name);
    }

    // Members are initialized in declaration order: dir must exist before path is built from it,
    // and path before the store opens it.
    TempDir dir;
    std::string path = dir.file("cfg/registry.reg");
    std::unique_ptr<RegistryStore> store = OpenRegistryFile(path);
};

TEST_F(SettingsTest, BoolValuesMustBeDwords) {
    const struct {
        const char* name;
        std::optional<RegistryValue> stored;
        std::optional<bool> expected;  // nothing: the read fails
    } cases[] = {
        {"zero", RegistryValue::Dword(0), false},
        {"one", RegistryValue::Dword(1), true},
        {"seven", RegistryValue::Dword(7), true},
        {"text", RegistryValue::Text("1"), std::nullopt},
        {"binary", Typed(REG_BINARY, std::string("\1\0\0\0", 4)), std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    // Each case uses its own value name, so values stored by earlier cases do not affect later
    // ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing case stores nothing, so the read finds no value.
        if (c.stored) {
            Put(c.name, *c.stored);
        }
        if (c.expected) {
            EXPECT_EQ(ReadBoolValue(*store, kProgramKey, c.name), *c.expected);
        } else {
            EXPECT_THROW(ReadBoolValue(*store, kProgramKey, c.name), SettingReadError);
        }
    }
}

TEST_F(SettingsTest, TextValuesReadUpToTheFirstNul) {
    const struct {
        const char* name;
        std::optional<RegistryValue> stored;
        std::optional<std::string> expected;  // nothing: the read fails
    } cases[] = {
        {"text", RegistryValue::Text("5"), "5"},
        {"nul", RegistryValue::Text(std::string("ab\0cd", 5)), "ab"},
        {"expand", Typed(REG_EXPAND_SZ, "%HOME%"), "%HOME%"},
        {"empty", RegistryValue::Text(""), ""},
        {"missing", std::nullopt, ""},
        {"emptyBinary", Typed(REG_BINARY, ""), ""},
        {"dword", RegistryValue::Dword(5), std::nullopt},
    };
    // Unlike the bool read, a missing value and an empty REG_BINARY both read as an empty string
    // here; only the DWORD case throws.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            Put(c.name, *c.stored);
        }
        if (c.expected) {
            EXPECT_EQ(ReadTextValue(*store, kProgramKey, c.name), *c.expected);
        } else {
            EXPECT_THROW(ReadTextValue(*store, kProgramKey, c.name), SettingReadError);
        }
    }
}

// 2147483647 and -2147483648 are the int32 limits, and one step past either throws. Signs and
// leading zeros are accepted; whitespace, hex and fractions are not.
TEST(ParseInteger, SignedDecimalOnly) {
    const struct {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"5", 5},
        {"+5", 5},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"abc", std::nullopt},
        {"5x", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& c : cases) {
        // The quotes make the empty text and the cases with spaces visible in failure output.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        if (c.expected) {
            EXPECT_EQ(ParseInteger(c.text), *c.expected);
        } else {
            EXPECT_THROW(ParseInteger(c.text), SettingReadError);
        }
    }
}

TEST_F(SettingsTest, AddingZeroTouchesNothing) {
    AddToCookieCount(*store, 0);
    // The store file lives under cfg, so a missing cfg directory shows that nothing was written at
    // all.
    EXPECT_FALSE(Exists(dir.file("cfg"))) << "not even the key is created";

    Put("Other", RegistryValue::Dword(1));
    // The whole file must stay byte for byte the same, not only the value.
    const std::string before = ReadFile(path);
    AddToCookieCount(*store, 0);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(Get("CookieCount"));
}

TEST_F(SettingsTest, AddingCountsAMissingOrMistypedValueAsZero) {
    AddToCookieCount(*store, 3);
    EXPECT_EQ(Get("CookieCount")->data, RegistryValue::Dword(3).data);

    // The text "12" is not read as a number, so 5 is added to zero and the value is replaced by a
    // DWORD.
    Put("CookieCount", RegistryValue::Text("12"));
    AddToCookieCount(*store, 5);
    const auto value = Get("CookieCount");
    EXPECT_EQ(value->type, REG_DWORD);
    EXPECT_EQ(value->data, RegistryValue::Dword(5).data);
}

TEST_F(SettingsTest, CountWrapsAroundIn32Bits) {
    // 0xffffffff + 2 = 2^32 + 1, which is 1 modulo 2^32.
    Put("CookieCount", RegistryValue::Dword(0xffffffffu));
    AddToCookieCount(*store, 2);
    EXPECT_EQ(Get("CookieCount")->data, RegistryValue::Dword(1).data);

    // 1 - 4 wraps to 2^32 - 3 = 0xfffffffd, which is -3 read as a signed 32-bit number.
    AddToCookieCount(*store, -4);
    EXPECT_EQ(Get("CookieCount")->data, RegistryValue::Dword(0xfffffffdu).data);
    EXPECT_EQ(ReadAndResetCookieCount(*store), -3) << "read as a signed integer";
}

TEST_F(SettingsTest, ReadAndResetLeavesAValueWithoutANumberAlone) {
    EXPECT_EQ(ReadAndResetCookieCount(*store), 0);
    EXPECT_FALSE(Get("CookieCount")) << "a missing value stays missing";
    EXPECT_TRUE(store->Transact(kProgramKey, false, [](RegistryKey&) {})) << "key created";

    Put("CookieCount", RegistryValue::Text("7"));
    // A text value counts as no number: it reads as 0 and is left as stored, whereas
    // AddToCookieCount replaced one above.
    EXPECT_EQ(ReadAndResetCookieCount(*store), 0);
    EXPECT_EQ(Get("CookieCount")->data, "7");

    Put("CookieCount", RegistryValue::Dword(9));
    EXPECT_EQ(ReadAndResetCookieCount(*store), 9);
    const auto reset = Get("CookieCount");
    EXPECT_EQ(reset->type, REG_DWORD);
    EXPECT_EQ(reset->data, RegistryValue::Dword(0).data);
}

// Adds from threads and processes race with resets; no count may be lost or reported twice.
TEST_F(SettingsTest, AddAndResetNeverInterleave) {
    // The expected total is (3 + 3) × 25 = 150 adds.
    constexpr int kProcesses = 3;
    constexpr int kThreads = 3;
    constexpr int kAdds = 25;

    // Fork before any thread exists.
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // The child runs only the adds below and leaves with _exit, so it never returns into the
        // test framework. Status 1 reports an exception.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 0;
            try {
                // Each child opens its own store on the same file, so the file is all it shares
                // with the other writers.
                const auto own = OpenRegistryFile(path);
                for (int i = 0; i < kAdds; ++i) {
                    AddToCookieCount(*own, 1);
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }

    std::atomic<bool> addersDone{false};
    std::int64_t reported = 0;
    int resets = 0;
    // The resetter has its own store and keeps resetting until all adders are done. Only this
    // thread touches reported and resets until it is joined.
    std::thread resetter([&] {
        const auto own = OpenRegistryFile(path);
        while (!addersDone) {
            reported += ReadAndResetCookieCount(*own);
            ++resets;
        }
    });
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        adders.emplace_back([&] {
            for (int i = 0; i < kAdds; ++i) {
                AddToCookieCount(*store, 1);  // one store shared by threads
            }
        });
    }
    for (auto& adder : adders) {
        adder.join();
    }
    // Children are reaped before addersDone is set, so the resetter keeps running through all the
    // process adds.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    addersDone = true;
    resetter.join();
    // One last reset after the resetter stops collects whatever was added after its final pass.
    reported += ReadAndResetCookieCount(*store);

    // The number of resets only shows how much racing took place; it is not checked.
    RecordProperty("resets", resets);
    EXPECT_EQ(reported, (kProcesses + kThreads) * kAdds);
}

TEST_F(SettingsTest, StoredSweepOptionsFallBackOneByOne) {
    // With nothing stored, each option defaults to true.
    const StoredSweepOptions none = ReadStoredSweepOptions(*store);
    EXPECT_TRUE(none.marketing && none.registry && none.all);

    Put("DeleteMarketingCookies", RegistryValue::Dword(0));
    Put("DeleteRegistryCookies", RegistryValue::Text("0"));
    Put("DeleteAllCookies", RegistryValue::Dword(0));
    const StoredSweepOptions stored = ReadStoredSweepOptions(*store);
    EXPECT_FALSE(stored.marketing);
    EXPECT_TRUE(stored.registry) << "a text does not read; the default stands";
    EXPECT_FALSE(stored.all) << "a failure does not stop the later options";
}

TEST_F(SettingsTest, ServerAndSaltCanBeOverridden) {
    EXPECT_EQ(ProjectServer(*store), kDefaultProjectServer);
    EXPECT_EQ(StatusReplySalt(*store), kDefaultStatusReplySalt);

    Put("ProjectServer", RegistryValue::Text("http://127.0.0.1:8080"));
    Put("StatusReplySalt", RegistryValue::Text("local"));
    EXPECT_EQ(ProjectServer(*store), "http://127.0.0.1:8080");
    EXPECT_EQ(StatusReplySalt(*store), "local");

    Put("ProjectServer", RegistryValue::Text(""));
    // For the default to return, the lower-case name must reach the same value as StatusReplySalt,
    // replacing the text "local" with a DWORD that the text read refuses.
    Put("statusreplysalt", RegistryValue::Dword(1));
    EXPECT_EQ(ProjectServer(*store), kDefaultProjectServer);
    EXPECT_EQ(StatusReplySalt(*store), kDefaultStatusReplySalt);
}

TEST(VersionLabelText, IsMajorDotMinor) {
    EXPECT_EQ(VersionLabelText(), "1.2");
}

}  // namespace
}  // namespace tarvik
