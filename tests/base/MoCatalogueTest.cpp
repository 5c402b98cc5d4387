/*
 * Tests the .mo catalogue reader on a sample catalogue compiled in both byte orders, and on copies
 * of it changed byte by byte. ParseExact copies the bytes into a buffer of exactly their size
 * before parsing. MoFile reads and rewrites the header and the two string tables in the file's own
 * byte order, so a test can swap entries, change counts or offsets, or cut the file at points
 * worked out from the tables. The parameterized suites run each check once per sample file. A
 * corruption test first asserts that the untouched file parses, then applies one change and
 * expects the parse to fail.
 */
#include "MoCatalogue.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tarvik {
namespace {

using namespace std::string_literals;

// The sample catalogue, compiled by msgfmt in both byte orders.
const char* const kSampleFiles[] = {TARVIK_SAMPLE_MO, TARVIK_SAMPLE_BE_MO};

// Parses from a buffer of exactly the file's size, so that AddressSanitizer sees any read past
// its end (a std::string would hide one behind its own terminator).
std::optional<MoCatalogue> ParseExact(const std::string& bytes) {
    // The array holds exactly bytes.size() chars with nothing after them, so an empty input gives
    // a view of length zero.
    const auto buffer = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    return ParseMoCatalogue(std::string_view(buffer.get(), bytes.size()));
}

// Reads and writes the 32-bit numbers of a .mo file in the file's own byte order.
class MoFile {
public:
    explicit MoFile(std::string bytes) : bytes_(std::move(bytes)) {}

    // Builds the value most significant byte first, and Lane maps step i to the byte holding that
    // significance. For example, little-endian bytes de 12 04 95 at offset 0 are read from lanes
    // 3, 2, 1, 0, giving 0x950412de. The caller must keep offset + 3 inside bytes_.
    std::uint32_t Get(std::size_t offset) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[offset + Lane(i)]);
            value = (value << 8) | byte;
        }
        return value;
    }
    // Stores the least significant byte first, walking i from 3 down to 0 through the same Lane
    // mapping as Get, so a Put followed by a Get at one offset returns the value.
    void Put(std::size_t offset, std::uint32_t value) {
        for (std::size_t i = 4; i-- > 0;) {
            bytes_[offset + Lane(i)] = static_cast<char>(value & 0xff);
            value >>= 8;
        }
    }

    // The .mo header keeps the number of strings at 8, the offset of the id table at 12 and the
    // offset of the translation table at 16. Each table entry is eight bytes: a length, then an
    // offset.
    std::uint32_t Count() const { return Get(8); }
    std::size_t Originals() const { return Get(12); }
    std::size_t Translations() const { return Get(16); }
    // Where the length and the offset of string `index` of a table stand.
    static std::size_t LengthAt(std::size_t table, std::size_t index) { return table + 8 * index; }
    static std::size_t OffsetAt(std::size_t table, std::size_t index) {
        return table + 8 * index + 4;
    }
    // The offset of the NUL that ends string `index` of a table.
    std::size_t EndOf(std::size_t table, std::size_t index) const {
        // The length excludes the terminating NUL, so offset + length is where that NUL sits.
        // Widening one operand to size_t keeps the sum out of 32-bit arithmetic.
        return Get(OffsetAt(table, index)) + std::size_t{Get(LengthAt(table, index))};
    }
    // The string ending last in the file.
    std::pair<std::size_t, std::size_t> LastString() const {
        // Starts from translation 0 and compares every entry of both tables by where its NUL
        // falls. Only a strictly later end replaces the current one, so the first of two equal
        // ends is kept.
        std::pair<std::size_t, std::size_t> last{Translations(), 0};
        for (const std::size_t table : {Originals(), Translations()}) {
            for (std::size_t i = 0; i < Count(); ++i) {
                if (EndOf(table, i) > EndOf(last.first, last.second)) {
                    last = {table, i};
                }
            }
        }
        return last;
    }

    std::string& bytes() { return bytes_; }

private:
    // Byte 0 is examined on every access, so a Put that rewrites byte 0 also changes the byte
    // order of later reads.
    bool BigEndian() const { return static_cast<unsigned char>(bytes_[0]) == 0x95; }
    std::size_t Lane(std::size_t i) const { return BigEndian() ? i : 3 - i; }

    std::string bytes_;
};

class SampleCatalogue : public testing::TestWithParam<const char*> {
protected:
    // Each instance reads the file named by its parameter, one of kSampleFiles.
    std::string Bytes() const { return test::ReadFile(GetParam()); }
};

TEST_P(SampleCatalogue, FindsEveryMessageByItsExactId) {
    const std::optional<MoCatalogue> catalogue = ParseExact(Bytes());
    ASSERT_TRUE(catalogue);
    // Each id is paired with its expected translation, or with nullopt where Find must miss. The s
    // literals keep their embedded NULs, which a plain char pointer would cut off. The near misses
    // differ from a present id by case, a trailing space, a missing letter or a trailing NUL. The
    // id "menu\x04Open" joins the context menu to Open with byte 0x04, as gettext does, so the
    // bare "Open" must miss.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Hello", "Hallo"},
        {"lang", "xx"},
        {"Say \"cheese\"\tnow", "Sag „Käse“\tjetzt"},
        {"Grüße", "Greetings"},
        // A plural entry answers to its whole id with its first form only.
        {"One file\0%d files"s, "Eine Datei"},
        {"One file", std::nullopt},
        {"menu\x04Open", "Öffnen"},
        {"Open", std::nullopt},
        // msgfmt leaves an untranslated message out.
        {"Untranslated", std::nullopt},
        {"hello", std::nullopt},
        {"Hello ", std::nullopt},
        {"Hell", std::nullopt},
        {"Hello\0"s, std::nullopt},
        {"zzz", std::nullopt},
        {"\x01", std::nullopt},
        // The header is not a message.
        {"", std::nullopt},
    };
    for (const auto& [id, translation] : cases) {
        // PrintToString escapes NULs and control bytes, so a failing case can be told apart in the
        // output.
        SCOPED_TRACE(testing::PrintToString(id));
        EXPECT_EQ(catalogue->Find(id), translation);
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SampleCatalogue, testing::ValuesIn(kSampleFiles),
                         [](const testing::TestParamInfo<const char*>& p) {
                             // Index 0 of kSampleFiles is the little-endian file.
                             return p.index == 0 ? "LittleEndian" : "BigEndian";
                         });

TEST(MoCatalogue, BothByteOrdersReadTheSame) {
    const std::string big = test::ReadFile(TARVIK_SAMPLE_BE_MO);
    // Guards that the second file really is big-endian, so the comparison below is not between two
    // copies of one byte order.
    ASSERT_EQ(static_cast<unsigned char>(big[0]), 0x95);
    const std::optional<MoCatalogue> fromLittle = ParseExact(test::ReadFile(TARVIK_SAMPLE_MO));
    const std::optional<MoCatalogue> fromBig = ParseExact(big);
    ASSERT_TRUE(fromLittle && fromBig);
    // The header and six messages.
    ASSERT_EQ(fromLittle->entries().size(), 7u);
    ASSERT_EQ(fromBig->entries().size(), 7u);
    // Entries are compared by position, so both parses must also keep the same order.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(fromLittle->entries()[i].id, fromBig->entries()[i].id);
        EXPECT_EQ(fromLittle->entries()[i].translation, fromBig->entries()[i].translation);
    }
    // Index 0 is the header. It is an entry, yet Find("") misses it in the other tests.
    EXPECT_EQ(fromLittle->entries()[0].id, "");
}

TEST(MoCatalogue, UnsortedIdsAreStillFound) {
    MoFile file(test::ReadFile(TARVIK_SAMPLE_MO));
    // Swap the first and the last message in both tables.
    const std::size_t last = file.Count() - 1;
    for (const std::size_t table : {file.Originals(), file.Translations()}) {
        // Field 0 is the length and field 4 the offset, so each pair of table entries is swapped
        // whole while the strings stay where they are. Afterwards the header's empty id is last
        // and the last id is first, so the id table is out of order.
        for (const std::size_t field : {std::size_t{0}, std::size_t{4}}) {
            const std::uint32_t first = file.Get(table + field);
            file.Put(table + field, file.Get(table + 8 * last + field));
            file.Put(table + 8 * last + field, first);
        }
    }
    const std::optional<MoCatalogue> catalogue = ParseExact(file.bytes());
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->Find("Hello"), "Hallo");
    EXPECT_EQ(catalogue->Find("lang"), "xx");
    EXPECT_EQ(catalogue->Find("menu\x04Open"), "Öffnen");
    EXPECT_EQ(catalogue->Find(""), std::nullopt);
}

TEST(MoCatalogue, FirstOfTwoEqualIdsCounts) {
    // The pairs are given unsorted, so any ordering done by the constructor must keep the input
    // order of equal ids.
    const MoCatalogue catalogue({{"b", "2"}, {"a", "first"}, {"a", "second"}});
    EXPECT_EQ(catalogue.Find("a"), "first");
    EXPECT_EQ(catalogue.Find("b"), "2");
}

TEST(MoCatalogue, EmptyCatalogueAndMinorRevisionAreRead) {
    // 28 bytes hold a whole header: magic, revision, count, the two table offsets, and the size
    // and offset of the hash table. The count stays 0 and both tables point at 28, the end of the
    // file, so no table byte exists to be read.
    MoFile empty(std::string(28, '\0'));
    empty.Put(0, 0x950412de);
    empty.Put(12, 28);
    empty.Put(16, 28);
    const std::optional<MoCatalogue> none = ParseExact(empty.bytes());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->entries().empty());
    EXPECT_EQ(none->Find("Hello"), std::nullopt);

    // A minor revision only adds to the format; what this reader uses stays where it was.
    MoFile minor(test::ReadFile(TARVIK_SAMPLE_MO));
    // The revision word at 4 holds the major revision in its high 16 bits and the minor in its low
    // 16. So 1 is major 0, minor 1, unlike MajorRevisionOne below, which writes 0x00010000.
    minor.Put(4, 1);
    const std::optional<MoCatalogue> catalogue = ParseExact(minor.bytes());
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->Find("Hello"), "Hallo");
}

// One named change to a file that parses. The name becomes part of the test's name.
struct Corruption {
    const char* name;
    std::function<void(MoFile&)> apply;
};

// The parameters are every corruption crossed with both sample files.
class CorruptCatalogue : public testing::TestWithParam<std::tuple<Corruption, const char*>> {};

TEST_P(CorruptCatalogue, IsRefused) {
    MoFile file(test::ReadFile(std::get<1>(GetParam())));
    // Shows that the file parsed before the change, so the failure below comes from the change
    // alone.
    ASSERT_TRUE(ParseExact(file.bytes()));
    std::get<0>(GetParam()).apply(file);
    EXPECT_FALSE(ParseExact(file.bytes()).has_value());
}

void CutAt(MoFile& file, std::size_t size) {
    // The cut size is computed from the tables in the caller's argument, before the bytes shrink.
    file.bytes().resize(size);
}

// Each entry changes one thing. Cuts worked out from the tables stop one byte short of what a
// parser needs; for example, OriginalsCut ends the file one byte before the end of the last id
// entry.
const Corruption kCorruptions[] = {
    {"Empty", [](MoFile& f) { CutAt(f, 0); }},
    {"MagicOnly", [](MoFile& f) { CutAt(f, 4); }},
    {"HeaderCut", [](MoFile& f) { CutAt(f, 27); }},
    {"OriginalsCut", [](MoFile& f) { CutAt(f, f.Originals() + 8 * f.Count() - 1); }},
    {"TranslationsCut", [](MoFile& f) { CutAt(f, f.Translations() + 8 * f.Count() - 1); }},
    {"LastStringCut",
     [](MoFile& f) {
         const auto [table, index] = f.LastString();
         // Keeps one byte of the string that ends last, so its text runs past the end of the file.
         CutAt(f, f.Get(MoFile::OffsetAt(table, index)) + 1);
     }},
    {"LastNulCut",
     [](MoFile& f) {
         const auto [table, index] = f.LastString();
         // Keeps the whole text of the last string but drops the NUL after it.
         CutAt(f, f.EndOf(table, index));
     }},
    {"LastNulMissing",
     [](MoFile& f) {
         const auto [table, index] = f.LastString();
         // The size stays the same, but the NUL ending the last string becomes text.
         f.bytes()[f.EndOf(table, index)] = 'x';
     }},
    {"IdNulMissing", [](MoFile& f) { f.bytes()[f.EndOf(f.Originals(), 1)] = 'x'; }},
    {"WrongMagic", [](MoFile& f) { f.Put(0, 0x950412df); }},
    {"MajorRevisionOne", [](MoFile& f) { f.Put(4, 0x00010000); }},
    {"MajorRevisionMax", [](MoFile& f) { f.Put(4, 0xffff0000); }},
    {"CountHuge", [](MoFile& f) { f.Put(8, 0xffffffff); }},
    // Room for the table of ids, not for the translations behind it.
    {"CountPastTranslations",
     [](MoFile& f) {
         // Takes the bytes from the translation table to the end, divides them by eight bytes per
         // entry and adds one. A translation table of that count runs past the file.
         f.Put(8, static_cast<std::uint32_t>((f.bytes().size() - f.Translations()) / 8 + 1));
     }},
    {"OriginalsPastEnd",
     [](MoFile& f) { f.Put(12, static_cast<std::uint32_t>(f.bytes().size())); }},
    {"OriginalsNearMax", [](MoFile& f) { f.Put(12, 0xfffffff8); }},
    {"TranslationsPastEnd",
     [](MoFile& f) { f.Put(16, static_cast<std::uint32_t>(f.bytes().size() - 4)); }},
    {"TranslationsMax", [](MoFile& f) { f.Put(16, 0xffffffff); }},
    {"IdOffsetPastEnd",
     [](MoFile& f) {
         // An offset equal to the file size places id 0 at the very end, with no room even for its
         // NUL.
         f.Put(MoFile::OffsetAt(f.Originals(), 0), static_cast<std::uint32_t>(f.bytes().size()));
     }},
    {"IdLengthPastEnd",
     [](MoFile& f) {
         f.Put(MoFile::LengthAt(f.Originals(), 2), static_cast<std::uint32_t>(f.bytes().size()));
     }},
    {"TranslationOffsetMax",
     [](MoFile& f) { f.Put(MoFile::OffsetAt(f.Translations(), 1), 0xffffffff); }},
    // Offset and length add up to exactly 2^32: zero again for 32-bit arithmetic.
    {"LengthWrapsAround",
     [](MoFile& f) {
         const std::size_t table = f.Translations();
         const std::uint32_t offset = f.Get(MoFile::OffsetAt(table, 1));
         // With this length, offset + length is 0xffffffff, and adding the NUL gives 2^32. For
         // example, offset 0x100 gets length 0xfffffeff, and 0x100 + 0xfffffeff + 1 = 2^32.
         f.Put(MoFile::LengthAt(table, 1), 0xffffffff - offset);
     }},
    {"OffsetAndLengthMax",
     [](MoFile& f) {
         // The sum 0x1fffffffe needs 33 bits. Truncated to 32 bits it would be 0xfffffffe.
         f.Put(MoFile::OffsetAt(f.Originals(), 3), 0xffffffff);
         f.Put(MoFile::LengthAt(f.Originals(), 3), 0xffffffff);
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, CorruptCatalogue,
                         testing::Combine(testing::ValuesIn(kCorruptions),
                                          testing::ValuesIn(kSampleFiles)),
                         [](const testing::TestParamInfo<CorruptCatalogue::ParamType>& p) {
                             // Builds names such as WrongMagic_BigEndian, telling the file apart
                             // by pointer comparison with kSampleFiles[0].
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == kSampleFiles[0] ? "_LittleEndian"
                                                                             : "_BigEndian");
                         });

}  // namespace
}  // namespace tarvik
