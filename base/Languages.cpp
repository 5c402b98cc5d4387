/*
 * Translates between language identifiers, two-letter catalogue codes and the entries of the
 * language box. Each direction sends anything it does not know to English, so every function
 * returns a usable value.
 */
#include "Languages.h"

namespace tarvik {

namespace {

constexpr int kGerman = 1031;
constexpr int kEnglish = 1033;
constexpr int kSpanish = 1034;

}  // namespace

std::string LanguageIdToCode(int languageId) {
    switch (languageId) {
        case kGerman:
            return "de";
        case kSpanish:
            return "es";
        default:
            return "en";
    }
}

int LanguageIdToComboIndex(int languageId) {
    switch (languageId) {
        case kGerman:
            return 0;
        case kSpanish:
            return 2;
        default:
            return 1;
    }
}

int ComboIndexToLanguageId(int comboIndex) {
    switch (comboIndex) {
        case 0:
            return kGerman;
        case 2:
            return kSpanish;
        default:
            return kEnglish;
    }
}

int ComboIndexForLanguageCode(const std::string& code) {
    // Only the first two letters count, so "de_AT" picks entry 0; a shorter code is taken whole,
    // and "" picks English.
    const std::string language = code.substr(0, 2);
    if (language == "de") {
        return 0;
    }
    if (language == "es") {
        return 2;
    }
    return 1;
}

}  // namespace tarvik
