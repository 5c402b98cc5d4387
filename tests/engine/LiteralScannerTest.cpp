// The scanner against a plain search for each text, over tables of every size: from a row for
// the root alone to a row for every node; short texts and long ones, which are looked up by
// their first bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LiteralScanner.h"

namespace tarvik {
namespace {

// Texts over few bytes overlap, share prefixes and end inside each other; one byte above 0x7F.
std::string RandomText(std::mt19937& generator, int longest) {
    std::string text;
    const int length = std::uniform_int_distribution(0, longest)(generator);
    for (int i = 0; i < length; ++i) {
        text += "ab.\xe9"[std::uniform_int_distribution(0, 3)(generator)];
    }
    return text;
}

class LiteralScannerSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LiteralScannerSizes, FindsWhatAPlainSearchFinds) {
    std::mt19937 generator(7);
    std::vector<std::uint32_t> seen;
    for (int trial = 0; trial < 600; ++trial) {
        const int longest = trial % 2 == 0 ? 5 : 13;
        std::vector<std::string> texts;
        const int count = std::uniform_int_distribution(0, 12)(generator);
        for (int i = 0; i < count; ++i) {
            // Now and then the empty text, or one twice.
            texts.push_back(i > 0 && generator() % 8 == 0 ? texts[generator() % i]
                                                          : RandomText(generator, longest));
        }
        const LiteralScanner scanner(texts, GetParam());
        for (int s = 0; s < 20; ++s) {
            // Bytes of no text in between, too.
            std::string subject = RandomText(generator, 2 * longest + 4);
            if (generator() % 3 == 0) {
                subject.insert(subject.size() / 2, "xy");
            }
            // Long texts seldom occur by chance: put in one, or its start alone, once or twice.
            for (int put = 0; put < 2 && !texts.empty() && generator() % 2 == 0; ++put) {
                const std::string& text = texts[generator() % texts.size()];
                const std::size_t length = generator() % 2 == 0 ? text.size() : text.size() - 1;
                subject.insert(generator() % (subject.size() + 1), text.substr(0, length));
            }
            std::vector<int> times(texts.size(), 0);
            scanner.Scan(subject, seen, [&](std::uint32_t text) { ++times.at(text); });
            for (std::size_t t = 0; t < texts.size(); ++t) {
                const int expected = subject.find(texts[t]) != std::string::npos ? 1 : 0;
                ASSERT_EQ(times[t], expected)
                    << "text \"" << texts[t] << "\" in \"" << subject << "\"";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DenseBytes, LiteralScannerSizes,
                         ::testing::Values(0, 64, LiteralScanner::kDefaultDenseBytes, 1 << 30));

}  // namespace
}  // namespace tarvik
