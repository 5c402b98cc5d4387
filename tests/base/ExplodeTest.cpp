/*
 * Table-driven test of Explode(delimiter, text, limit). Each ExplodeCase row gives a case name,
 * the inputs and the expected fields. The printer lambda at the end uses the row's name as the
 * gtest case name, so names must be unique and valid identifiers.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BaseFuncs.h"

namespace tarvik {
namespace {

struct ExplodeCase {
    const char* name;
    std::string delimiter;
    std::string text;
    int limit;
    std::vector<std::string> fields;
};

class ExplodeTable : public testing::TestWithParam<ExplodeCase> {};

TEST_P(ExplodeTable, SplitsAsSpecified) {
    const ExplodeCase& c = GetParam();
    // EXPECT_EQ compares whole vectors, so both the field count and the field order matter.
    EXPECT_EQ(Explode(c.delimiter, c.text, c.limit), c.fields);
}

// The rows fix these rules. Limit 0 means no limit, and a positive limit N keeps at most N fields,
// with the unsplit rest in the last one. A negative limit gives no fields, even with an empty
// delimiter. A single trailing delimiter adds no empty field, but "a;;" keeps one. An empty
// delimiter returns the whole text. The text ends at the first NUL. Matches do not overlap, so
// "aa" in "aaa" gives "" then "a".
INSTANTIATE_TEST_SUITE_P(
    Explode, ExplodeTable,
    testing::Values(
        ExplodeCase{"NoLimit", ";", "a;b;c", 0, {"a", "b", "c"}},
        ExplodeCase{"LimitTwo", ";", "a;b;c", 2, {"a", "b;c"}},
        ExplodeCase{"LimitOne", ";", "a;b;c", 1, {"a;b;c"}},
        ExplodeCase{"LimitAboveFieldCount", ";", "a;b", 5, {"a", "b"}},
        ExplodeCase{"TwoDelimitersInARow", ";", "a;;b", 0, {"a", "", "b"}},
        ExplodeCase{"DelimiterAtEnd", ";", "a;", 0, {"a"}},
        ExplodeCase{"TwoDelimitersAtEnd", ";", "a;;", 0, {"a", ""}},
        ExplodeCase{"DelimiterAtStart", ";", ";a", 0, {"", "a"}},
        ExplodeCase{"OnlyDelimiter", ";", ";", 0, {""}}, ExplodeCase{"EmptyText", ";", "", 0, {}},
        ExplodeCase{"EmptyDelimiter", "", "a;b", 0, {"a;b"}},
        ExplodeCase{"NegativeLimit", ";", "a;b", -1, {}},
        ExplodeCase{"NegativeLimitBeatsEmptyDelimiter", "", "a", -1, {}},
        ExplodeCase{"NulEndsText", ";", std::string("a;b\0;c", 6), 0, {"a", "b"}},
        ExplodeCase{"NulFirstIsEmptyText", ";", std::string("\0a", 2), 0, {}},
        ExplodeCase{"NulEndsTextForEmptyDelimiter", "", std::string("ab\0c", 4), 0, {"ab"}},
        ExplodeCase{"LongDelimiter", "; ", "a=1; b=2;c=3; ", 0, {"a=1", "b=2;c=3"}},
        ExplodeCase{"OverlappingDelimiter", "aa", "aaa", 0, {"", "a"}},
        ExplodeCase{
            "FieldSeparatorWithEmptyValue", "\x1c", "site\x1cname\x1c", 0, {"site", "name"}},
        ExplodeCase{"TabsGiveEmptyFields", "\t", "a\t\tb\t", 0, {"a", "", "b"}},
        ExplodeCase{"ManyFieldsPastFirstReserve",
                    ",",
                    "1,2,3,4,5,6,7,8,9,10,11,12",
                    0,
                    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}}),
    [](const testing::TestParamInfo<ExplodeCase>& p) { return p.param.name; });

}  // namespace
}  // namespace tarvik
