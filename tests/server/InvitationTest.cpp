/*
 * Checks the percent-encoding of form values and the layout of an invitation request body against
 * explicit rules. The first test compares every single byte with a rule stated independently of
 * the encoder. The second test pins down named examples, and the third checks the order and
 * encoding of the four body fields.
 */
#include "Invitation.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

// The bytes that are copied, stated as the complement of the replaced ones.
bool IsCopied(unsigned char byte) {
    // Letters, digits and the nine listed marks are copied unchanged; every other byte, including
    // '_', '~' and space, becomes '%' plus two upper-case hex digits, so '_' (0x5F) gives "%5F".
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') ||
           std::string("!$'()*,-.").find(static_cast<char>(byte)) != std::string::npos;
}

TEST(EncodeFormValue, EveryByteFollowsTheRule) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        const std::string input(1, static_cast<char>(byte));
        char expected[4];
        // "%%" is a literal percent sign, so 32 prints "%20"; the buffer of four holds those three
        // characters and the terminating NUL.
        std::snprintf(expected, sizeof expected, "%%%02X", value);
        EXPECT_EQ(EncodeFormValue(input), IsCopied(byte) ? input : std::string(expected))
            << "byte " << value;
    }
}

TEST(EncodeFormValue, NamedExamples) {
    const struct {
        std::string input;
        std::string encoded;
    } cases[] = {
        {"", ""},
        {"A_B C", "A%5FB%20C"},
        {"a~b", "a%7Eb"},
        {"one@example.org\r\ntwo@example.org", "one%40example.org%0D%0Atwo%40example.org"},
        {"Anonymous", "Anonymous"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"100%", "100%25"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xC3\xA4", "%C3%A4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeFormValue(c.input), c.encoded) << c.input;
    }
}

TEST(InvitationBody, EncodesTheThreeTextsButNotTheLanguageCode) {
    // The fields come out as name, email, mailto, then lang, with the language code appended
    // unencoded.
    EXPECT_EQ(InvitationBody("A_B C", "me@example.org", "x@example.org;\r\ny@example.org", "de"),
              "name=A%5FB%20C&email=me%40example.org&mailto=x%40example.org%3B%0D%0Ay%40example."
              "org&lang=de");
    // Empty texts still produce their keys, each followed by an empty value.
    EXPECT_EQ(InvitationBody("", "", "", "lang"), "name=&email=&mailto=&lang=lang");
}

}  // namespace
}  // namespace tarvik
