/*
 * Tests the mapping between numeric language identifiers, two-letter codes and the indexes of a
 * three-entry language combo box. The table shows that only 1031, 1033 and 1034 map to their own
 * code and entry (de/0, en/1, es/2). Every other identifier, including close neighbours, zero and
 * negatives, falls back to en and index 1.
 */
#include "Languages.h"

#include <string>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

struct LanguageIdCase {
    const char* name;
    int languageId;
    std::string code;
    int comboIndex;
};

class LanguageIdTable : public testing::TestWithParam<LanguageIdCase> {};

TEST_P(LanguageIdTable, GivesCodeAndComboEntry) {
    EXPECT_EQ(LanguageIdToCode(GetParam().languageId), GetParam().code);
    EXPECT_EQ(LanguageIdToComboIndex(GetParam().languageId), GetParam().comboIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, LanguageIdTable,
    testing::Values(LanguageIdCase{"German", 1031, "de", 0}, LanguageIdCase{"Greek", 1032, "en", 1},
                    LanguageIdCase{"EnglishUs", 1033, "en", 1},
                    LanguageIdCase{"Spanish", 1034, "es", 2},
                    LanguageIdCase{"EnglishUk", 2057, "en", 1},
                    LanguageIdCase{"SpanishModernSort", 3082, "en", 1},
                    LanguageIdCase{"BelowTheTable", 1030, "en", 1},
                    LanguageIdCase{"AboveTheTable", 1035, "en", 1},
                    LanguageIdCase{"Zero", 0, "en", 1}, LanguageIdCase{"Negative", -1031, "en", 1}),
    [](const testing::TestParamInfo<LanguageIdCase>& p) { return p.param.name; });

TEST(ComboIndexToLanguageId, EachEntryAndOthers) {
    EXPECT_EQ(ComboIndexToLanguageId(0), 1031);
    EXPECT_EQ(ComboIndexToLanguageId(1), 1033);
    EXPECT_EQ(ComboIndexToLanguageId(2), 1034);
    // Indexes outside 0 to 2 fall back to 1033, the identifier of index 1.
    for (const int other : {-1, 3, 1031}) {
        EXPECT_EQ(ComboIndexToLanguageId(other), 1033) << other;
    }
    // An entry's identifier leads back to the same entry.
    for (int index = 0; index < 3; ++index) {
        // The round trip holds for each of the three entries.
        EXPECT_EQ(LanguageIdToComboIndex(ComboIndexToLanguageId(index)), index);
    }
}

TEST(ComboIndexForLanguageCode, ByTheFirstTwoLetters) {
    for (const char* german : {"de", "de_DE", "de_AT@euro", "deu"}) {
        EXPECT_EQ(ComboIndexForLanguageCode(german), 0) << german;
    }
    for (const char* spanish : {"es", "es_ES", "es_MX"}) {
        EXPECT_EQ(ComboIndexForLanguageCode(spanish), 2) << spanish;
    }
    // Only the first two letters count, with case counted: "deu" gives German, while "DE", "d",
    // "e" and "" fall back to index 1.
    for (const char* other : {"en", "en_GB", "fr_FR", "C", "", "d", "DE", "e"}) {
        EXPECT_EQ(ComboIndexForLanguageCode(other), 1) << other;
    }
}

}  // namespace
}  // namespace tarvik
