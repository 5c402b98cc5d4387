/*
 * Tests message translation: the German and Spanish catalogues attached to the program, choosing a
 * language from a code, loading from files beside the program or in a given folder, reading the
 * language from the environment, and lookups that race with language changes. ExpectedIds lists
 * every message id with the catalogue it belongs to, and ExpectedIdsOf filters it per language.
 * The ShippedCatalogue suite compares that list with the attached bytes and with the output of
 * msgunfmt and of a Python gettext helper run over the same compiled file. SelectLanguage changes
 * a language read by every thread, so each test that relies on it selects its own first.
 */
#include "Translation.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AttachedCatalogues.h"
#include "Autostart.h"
#include "Configuration.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Which shipped catalogue holds an id: both, only the German one, or only the Spanish one.
enum Presence { kBoth, kGermanOnly, kSpanishOnly };

struct ExpectedId {
    std::string id;
    Presence presence;
};

// Every message id of the two shipped catalogues.
const std::vector<ExpectedId>& ExpectedIds() {
    // Built once on first use. Some ids are joined from constants so they match the catalogue byte
    // for byte.
    static const std::vector<ExpectedId> ids = {
        {"%d Cookies cleaned! You are now free again!", kBoth},
        {"%s people are free again!", kBoth},
        {"(no internet connection)", kBoth},
        {"...delete all and any kind of cookies!", kBoth},
        {"...only delete:", kBoth},
        {"A newer version of Tarvik is available!", kBoth},
        {"About us", kBoth},
        {"Add Pattern", kBoth},
        {"Add/Edit Pattern", kSpanishOnly},
        {"Already free", kBoth},
        {"Anonymous", kBoth},
        {"Automatically Delete Cookies every", kBoth},
        {"Blacklist", kSpanishOnly},
        {"Cancel", kSpanishOnly},
        {"Clean Cookies now", kBoth},
        {"Clean now", kBoth},
        {std::string("Contact us: ") + kContactAddress, kBoth},
        {"Cookie lists", kBoth},
        {"Cookies which match my own criteria", kBoth},
        {"Delete Marketing-Cookies", kSpanishOnly},
        {"Delete Pattern", kBoth},
        {"Delete Registry-Cookies", kSpanishOnly},
        {"Delete all Cookies", kSpanishOnly},
        {"Disable Automatic Updates", kBoth},
        {"Disable Message of the Day", kBoth},
        {"Don't you think you should free your friends as well?", kBoth},
        {"Donate", kGermanOnly},
        {"Donations", kBoth},
        {"Edit Cookie Lists (Warning: Experts only!)", kBoth},
        {"Edit lists", kBoth},
        {"Eliminate cookies to identify your computer for registrations", kBoth},
        {"Eliminate cookies to track your behaviour", kBoth},
        {"Eliminates all and any kind of cookies every time you start your computer", kSpanishOnly},
        {"Eliminates cookies to identify your computer for registrations every time you start your "
         "computer",
         kSpanishOnly},
        {"Eliminates cookies to track your behaviour every time you start your computer",
         kSpanishOnly},
        {"Enter e-mail addresses (separate with commas or semi-colons):", kBoth},
        {"Error", kGermanOnly},
        {"Every time you start your computer...", kBoth},
        {"Exit", kBoth},
        {"Free now!", kBoth},
        {"Free the World", kBoth},
        {"Tarvik Settings", kBoth},
        {"Tarvik: Cookies to be deleted", kBoth},
        {"Tarvik: Edit Cookie List", kBoth},
        {"Tarvik: Message of the day", kBoth},
        {"Give us feedback in The-Tarvik-Project Blog", kBoth},
        {"Help us", kBoth},
        {"Help us grow.", kBoth},
        {"If the cookie wasn't whitelisted, it will be deleted, if it matches a pattern in the "
         "blacklist.",
         kBoth},
        {"If you do not find the Tarvik software in your language, please", kBoth},
        {"If you want to specify some sites, which should be explicitly white- or blacklisted, you "
         "can do so here.",
         kBoth},
        {"In case the cookie survived both lists, it will stay on your computer.", kBoth},
        {"Info", kGermanOnly},
        {"Installed: %s, Available: %s", kBoth},
        {"It is absolutely voluntary, but would help the movement a lot. Our volunteers work for "
         "free",
         kBoth},
        {"Join the movement and tell your friends how to become free again.", kBoth},
        {"Let us together free the online world!", kBoth},
        {"Live free and prosper", kBoth},
        {"Marketing-Cookies", kBoth},
        {"Minutes", kBoth},
        {"Name", kBoth},
        {"No cookies found - what a pleasant surprise!", kBoth},
        {"Number", kBoth},
        {"Pattern", kBoth},
        {"Pattern:", kSpanishOnly},
        {"Please contact us and we will send you the language file:", kBoth},
        {"Please go to the Tarvik Project Webpage and obtain the latest version.", kBoth},
        {"Preview cookies", kBoth},
        {"Registry-Cookies", kBoth},
        {"Save your friends", kBoth},
        {"Settings", kBoth},
        {"Show all patterns (Registry/Marketing-Lists)", kBoth},
        {"Source", kBoth},
        {"Tell your friends about The-Tarvik-Project and invite them to join the movement.", kBoth},
        {"The whitelist is checked first - if the cookie's URL matches your pattern, it will not "
         "be deleted.",
         kBoth},
        {"This software is free to use. Now it is up to you:", kBoth},
        {"Tarvik was built to stop companies from spying", kBoth},
        {std::string("To free as many people as possible ") + kProjectWebSiteName +
             " needs your help.",
         kBoth},
        {"Translations:", kBoth},
        {"Type", kBoth},
        {"Type:", kSpanishOnly},
        {"Value", kBoth},
        {"We need your help", kBoth},
        {"Whitelist", kSpanishOnly},
        {"You disabled automatic Updates", kBoth},
        {"You have to enter your own data!", kBoth},
        {"Your Name:", kBoth},
        {"Your e-mail address:", kBoth},
        {kSampleSenderAddress, kBoth},
        {"but we still have very high costs (server, lawyers etc.). If you can give us a little "
         "donation,",
         kBoth},
        {"help us develop it.", kBoth},
        {"it would help us a lot.", kBoth},
        {"lang", kBoth},
        {kSampleRecipientAddress, kBoth},
        {"on your behaviour and track your paths in the internet.", kBoth},
        {"people are free again!", kGermanOnly},
    };
    return ids;
}

std::set<std::string> ExpectedIdsOf(const std::string& code) {
    // Any code other than "de" is treated as Spanish. For "de" the kBoth and kGermanOnly ids are
    // kept; for "es" the kBoth and kSpanishOnly ids.
    const Presence missing = code == "de" ? kSpanishOnly : kGermanOnly;
    std::set<std::string> ids;
    for (const ExpectedId& expected : ExpectedIds()) {
        if (expected.presence != missing) {
            ids.insert(expected.id);
        }
    }
    return ids;
}

std::string CatalogueName(const std::string& code) {
    // The same relative name is the key of an attached catalogue and a path below a program
    // folder.
    return "locale/" + code + "/LC_MESSAGES/default.mo";
}

MoCatalogue AttachedCatalogueOf(const std::string& code) {
    // Throws instead of asserting, so the helper can return a value and still stop the calling
    // test at once.
    const std::optional<std::string_view> bytes = AttachedCatalogue(CatalogueName(code));
    if (!bytes) {
        throw std::runtime_error("no attached catalogue for " + code);
    }
    std::optional<MoCatalogue> catalogue = ParseMoCatalogue(*bytes);
    if (!catalogue) {
        throw std::runtime_error("the attached catalogue for " + code + " cannot be read");
    }
    return std::move(*catalogue);
}

// What a command prints on standard output; fails the test when it does not end well.
std::string RunCommand(const std::string& command) {
    std::string output;
    // popen runs the command through the shell, so callers wrap paths with Quoted.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    std::size_t read = 0;
    // Reads until fread returns 0, at the end of the output or on an error.
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, read);
    }
    // pclose returns the command's wait status, which is 0 only for a normal exit with code 0.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return output;
}

std::string Quoted(const std::string& path) {
    // Single quotes make the shell take the path literally, as long as it holds no single quote.
    return "'" + path + "'";
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    // Takes two hex digits per byte, so "41" gives A. A trailing odd digit is skipped by the loop
    // bound.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The text of a PO string literal (without its quotes).
std::string Unescaped(const std::string& literal) {
    std::string text;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\\' || i + 1 == literal.size()) {
            text.push_back(literal[i]);
            continue;
        }
        const char escaped = literal[++i];
        text.push_back(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped);
    }
    return text;
}

class ShippedCatalogue : public testing::TestWithParam<std::string> {
protected:
    std::string Code() const { return GetParam(); }
    std::string File() const {
        // The compiled file in the build's catalogue folder, compared with the attached bytes and
        // passed to the outside tools.
        return std::string(TARVIK_CATALOGUE_ROOT) + "/" + CatalogueName(Code());
    }
};

TEST_P(ShippedCatalogue, HoldsExactlyTheExpectedIds) {
    const MoCatalogue catalogue = AttachedCatalogueOf(Code());
    std::set<std::string> ids;
    for (const MoEntry& entry : catalogue.entries()) {
        // The header has the empty id and is left out, since ExpectedIds holds no empty id.
        if (!entry.id.empty()) {
            ids.insert(entry.id);
        }
    }
    EXPECT_EQ(ids, ExpectedIdsOf(Code()));
    // These are the counts ExpectedIdsOf yields: 80 kBoth ids plus 4 German-only or 12
    // Spanish-only ones.
    EXPECT_EQ(ids.size(), Code() == "de" ? 84u : 92u);
    EXPECT_EQ(catalogue.Find("lang"), Code());
    ASSERT_FALSE(catalogue.entries().empty());
    // Entry 0 is the header, whose translation carries the charset line.
    EXPECT_NE(catalogue.entries()[0].translation.find("Content-Type: text/plain; charset=UTF-8"),
              std::string::npos);
}

TEST_P(ShippedCatalogue, AttachedBytesAreTheCompiledFile) {
    // An optional view is compared with a string, so the attached bytes must exist and equal the
    // file exactly.
    EXPECT_EQ(AttachedCatalogue(CatalogueName(Code())), test::ReadFile(File()));
}

TEST_P(ShippedCatalogue, MsgunfmtListsTheExpectedIds) {
    const std::string listing =
        RunCommand(std::string(TARVIK_MSGUNFMT) + " --no-wrap " + Quoted(File()));
    std::set<std::string> ids;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        end = end == std::string::npos ? listing.size() : end;
        const std::string line = listing.substr(start, end - start);
        const std::string prefix = "msgid \"";
        // Requires at least one character between the quotes, which skips the header's empty
        // msgid.
        if (line.starts_with(prefix) && line.ends_with("\"") && line.size() > prefix.size() + 1) {
            ids.insert(Unescaped(line.substr(prefix.size(), line.size() - prefix.size() - 1)));
        }
        start = end + 1;
    }
    EXPECT_EQ(ids, ExpectedIdsOf(Code()));
}

TEST_P(ShippedCatalogue, PythonGettextReadsWhatWeRead) {
    // The helper prints one pair per line: the id in hex, a space, then the translation in hex.
    // Hex keeps spaces, newlines and NULs in the texts from confusing the split below.
    const std::string pairs = RunCommand(std::string(TARVIK_PYTHON) + " " +
                                         Quoted(TARVIK_GETTEXT_PAIRS) + " " + Quoted(File()));
    std::map<std::string, std::string> theirs;
    std::size_t start = 0;
    while (start < pairs.size()) {
        const std::size_t space = pairs.find(' ', start);
        const std::size_t end = pairs.find('\n', start);
        // A line without a space or newline ends this test, since ASSERT returns from it.
        ASSERT_NE(space, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        theirs[FromHex(pairs.substr(start, space - start))] =
            FromHex(pairs.substr(space + 1, end - space - 1));
        start = end + 1;
    }
    const MoCatalogue catalogue = AttachedCatalogueOf(Code());
    std::map<std::string, std::string> ours;
    for (const MoEntry& entry : catalogue.entries()) {
        if (!entry.id.empty()) {
            // Each id goes through Find rather than taking the entry's translation, so lookup is
            // compared too; a miss shows as "(not found)".
            ours[entry.id] = std::string(catalogue.Find(entry.id).value_or("(not found)"));
        }
    }
    EXPECT_EQ(ours.size(), Code() == "de" ? 84u : 92u);
    EXPECT_EQ(theirs, ours);
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedCatalogue, testing::Values("de", "es"));

TEST(AttachedCatalogue, OnlyTheTwoShippedNames) {
    EXPECT_TRUE(AttachedCatalogue("locale/de/LC_MESSAGES/default.mo"));
    EXPECT_TRUE(AttachedCatalogue("locale/es/LC_MESSAGES/default.mo"));
    // None of another language, a missing extension, a region code, a bare code or the empty name
    // matches; only the exact shipped paths are found.
    for (const char* name : {"locale/en/LC_MESSAGES/default.mo", "locale/de/LC_MESSAGES/default",
                             "locale/de_DE/LC_MESSAGES/default.mo", "de", ""}) {
        EXPECT_FALSE(AttachedCatalogue(name)) << name;
    }
}

TEST(SelectLanguage, SearchesTheFullCodeThenItsFirstTwoLetters) {
    // A code with no shipped catalogue leaves "lang" untranslated. A region suffix falls back to
    // the first two letters, so de_CH gives de, while the one-letter "d" has no such prefix.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"de", "de"},      {"de_DE", "de"}, {"de_CH", "de"},   {"es", "es"},
        {"es_ES", "es"},   {"es_MX", "es"}, {"fr_FR", "lang"}, {"en", "lang"},
        {"en_US", "lang"}, {"", "lang"},    {"d", "lang"},     {"C", "lang"},
    };
    for (const auto& [code, lang] : cases) {
        SCOPED_TRACE(code);
        SelectLanguage(code);
        // The current language is the code as given, not the catalogue found for it.
        EXPECT_EQ(CurrentLanguage(), code);
        EXPECT_EQ(Translate("lang"), lang);
    }
}

TEST(SelectLanguage, LaterLookupsFollowTheCurrentLanguage) {
    const MoCatalogue german = AttachedCatalogueOf("de");
    const MoCatalogue spanish = AttachedCatalogueOf("es");

    SelectLanguage("de_DE");
    // The expected texts come from Find on the same attached bytes rather than being written out
    // here.
    EXPECT_EQ(Translate("Exit"), german.Find("Exit"));
    EXPECT_EQ(Translate("Error"), german.Find("Error"));
    // Texts without an entry stay as they are: a Spanish-only id, the language box entries, a
    // near miss and the empty text (the header is not a message).
    for (const char* english : {"Cancel", "Deutsch", "exit", "Exit ", ""}) {
        EXPECT_EQ(Translate(english), english);
    }

    SelectLanguage("es");
    EXPECT_EQ(Translate("Exit"), spanish.Find("Exit"));
    EXPECT_EQ(Translate("Cancel"), spanish.Find("Cancel"));
    // "Error" exists only in the German catalogue, so in Spanish it stays English.
    EXPECT_EQ(Translate("Error"), "Error");

    SelectLanguage("en");
    EXPECT_EQ(Translate("Exit"), "Exit");
    EXPECT_EQ(Translate("%d Cookies cleaned! You are now free again!"),
              "%d Cookies cleaned! You are now free again!");
}

TEST(LoadCatalogue, FindsAFileWhereNothingIsAttached) {
    const test::TempDir program;
    const std::string sample = test::ReadFile(TARVIK_SAMPLE_MO);
    // xx and de get the sample, yy half of it, zz an empty file, and dir a directory where the
    // file would be.
    test::WriteFile(program.file(CatalogueName("xx")), sample);
    test::WriteFile(program.file(CatalogueName("de")), sample);
    test::WriteFile(program.file(CatalogueName("yy")), sample.substr(0, sample.size() / 2));
    test::WriteFile(program.file(CatalogueName("zz")), "");
    fs::create_directories(program.file(CatalogueName("dir")));

    const std::shared_ptr<const MoCatalogue> file = LoadCatalogue("xx", program.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Find("lang"), "xx");
    // The attached catalogue wins over a file of the same name.
    const std::shared_ptr<const MoCatalogue> attached = LoadCatalogue("de", program.path());
    ASSERT_TRUE(attached);
    // The sample answers xx for lang, so "de" shows that the attached German catalogue was used.
    EXPECT_EQ(attached->Find("lang"), "de");
    // An attached catalogue is found even with an empty program path.
    ASSERT_TRUE(LoadCatalogue("es", ""));
    // A cut, empty or unreadable file counts as no catalogue at all.
    for (const char* code : {"yy", "zz", "dir", "missing", "x"}) {
        EXPECT_FALSE(LoadCatalogue(code, program.path())) << code;
    }
    // With an empty program path, the file in the temporary folder is not searched.
    EXPECT_FALSE(LoadCatalogue("xx", ""));
}

// Places a catalogue file below the test program's own folder and takes it away again.
class CatalogueBesideProgram {
public:
    // locale_ is the locale folder next to the running test binary. createdLocale_ records whether
    // that folder was missing before the write, so only a folder this object made is removed; it
    // is initialized after locale_ because it reads it.
    CatalogueBesideProgram(const std::string& code, const std::string& bytes)
        : locale_(fs::path(RunningExecutablePath()).parent_path() / "locale"),
          createdLocale_(!fs::exists(locale_)),
          folder_(locale_ / code) {
        test::WriteFile((folder_ / "LC_MESSAGES" / "default.mo").string(), bytes);
    }
    ~CatalogueBesideProgram() {
        std::error_code error;
        // The error_code overloads keep the destructor from throwing. fs::remove on locale_ fails
        // without harm if the folder still holds other entries.
        fs::remove_all(folder_, error);
        if (createdLocale_) {
            fs::remove(locale_, error);
        }
    }
    // A copy would remove the same folder a second time.
    CatalogueBesideProgram(const CatalogueBesideProgram&) = delete;
    CatalogueBesideProgram& operator=(const CatalogueBesideProgram&) = delete;

private:
    fs::path locale_;
    bool createdLocale_;
    fs::path folder_;
};

TEST(SelectLanguage, FindsACatalogueBesideTheProgram) {
    const std::string sample = test::ReadFile(TARVIK_SAMPLE_MO);
    const CatalogueBesideProgram own("xx", sample);
    const CatalogueBesideProgram german("de", sample);

    // xx_YY has no attached catalogue, so the file in the xx folder beside the program is used.
    SelectLanguage("xx_YY");
    EXPECT_EQ(Translate("lang"), "xx");
    EXPECT_EQ(Translate("Hello"), "Hallo");
    SelectLanguage("de");
    EXPECT_EQ(Translate("lang"), "de");
    // The attached German catalogue does not translate Hello, so the sample file in the de folder
    // was not read.
    EXPECT_EQ(Translate("Hello"), "Hello");
}

TEST(Translate, LookupsWhileTheLanguageChangesAnswerInOneLanguage) {
    // value() throws if Exit has no entry, failing the test before any thread starts.
    const std::string german = std::string(AttachedCatalogueOf("de").Find("Exit").value());
    const std::string spanish = std::string(AttachedCatalogueOf("es").Find("Exit").value());
    // Each answer must be one of the allowed ones; a torn or partly switched string would not be.
    const std::set<std::string> langs = {"de", "es", "lang"};
    const std::set<std::string> exits = {german, spanish, "Exit"};
    const std::set<std::string> codes = {"de", "es_ES", "en"};

    SelectLanguage("de");
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<long> lookups{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                const std::string lang = Translate("lang");
                const std::string exit = Translate("Exit");
                const std::string code = CurrentLanguage();
                if (!langs.contains(lang) || !exits.contains(exit) || !codes.contains(code)) {
                    ++wrong;
                }
                ++lookups;
            }
        });
    }
    const char* const switches[] = {"de", "es_ES", "en"};
    // At least 600 switches, continuing until the readers have made 1000 lookups, so switching and
    // reading overlap for a while.
    for (int i = 0; i < 600 || lookups < 1000; ++i) {
        // Cycles through de, es_ES and en.
        SelectLanguage(switches[i % 3]);
    }
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrong, 0);
}

struct EnvironmentCase {
    const char* name;
    const char* lang;
    const char* lcAll;
    const char* lcMessages;
    std::string expected;
};

class EnvironmentLanguageTable : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(EnvironmentLanguageTable, NamesTheUsersLanguage) {
    // The table shows LANG taking precedence over LC_ALL and LC_ALL over LC_MESSAGES, an empty
    // value being passed over, and the value being cut at its first dot, which also drops a
    // modifier behind it. With no usable value, the result is en.
    const test::ScopedEnv lang("LANG", GetParam().lang);
    const test::ScopedEnv all("LC_ALL", GetParam().lcAll);
    const test::ScopedEnv messages("LC_MESSAGES", GetParam().lcMessages);
    EXPECT_EQ(EnvironmentLanguage(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, EnvironmentLanguageTable,
    testing::Values(
        EnvironmentCase{"LangCutAtTheDot", "es_ES.UTF-8", nullptr, nullptr, "es_ES"},
        EnvironmentCase{"LangWithoutCharset", "de_DE", nullptr, nullptr, "de_DE"},
        EnvironmentCase{"LangC", "C.UTF-8", nullptr, nullptr, "C"},
        EnvironmentCase{"LangModifierKept", "de_DE@euro", nullptr, nullptr, "de_DE@euro"},
        EnvironmentCase{"LangBeforeLocale", "fr_FR.UTF-8", "de_DE.UTF-8", "es_ES", "fr_FR"},
        EnvironmentCase{"EmptyLangGivesLocale", "", "de_AT.UTF-8", nullptr, "de_AT"},
        EnvironmentCase{"LcAllBeforeLcMessages", nullptr, "es_MX.UTF-8@x", "de_DE", "es_MX"},
        EnvironmentCase{"LcMessages", nullptr, nullptr, "pt_BR.ISO-8859-1", "pt_BR"},
        EnvironmentCase{"PosixLocaleNamesNoLanguage", nullptr, "C.UTF-8", "POSIX", "en"},
        EnvironmentCase{"NothingSet", nullptr, nullptr, nullptr, "en"},
        EnvironmentCase{"AllEmpty", "", "", "", "en"}),
    [](const testing::TestParamInfo<EnvironmentCase>& p) { return p.param.name; });

// The start language needs a process in which nothing has looked up a text yet.
TEST(StartLanguageDeathTest, IsTheEnvironmentsBeforeAnySelection) {
    // The threadsafe style runs the test binary anew for each death test, so the child starts with
    // no language selected, although earlier tests selected one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* lang;
        const char* code;
        const char* translation;
    };
    for (const Case& start :
         {Case{"es_ES.UTF-8", "es_ES", "es"}, Case{"de_DE.UTF-8", "de_DE", "de"},
          Case{"fr_FR.UTF-8", "fr_FR", "lang"}}) {
        const test::ScopedEnv lang("LANG", start.lang);
        // In the child, the first Translate must take the language from LANG. Exit code 0 reports
        // that both the translation and the code matched.
        EXPECT_EXIT(
            std::exit(
                Translate("lang") == start.translation && CurrentLanguage() == start.code ? 0 : 1),
            testing::ExitedWithCode(0), "")
            << start.lang;
    }
}

}  // namespace
}  // namespace tarvik
