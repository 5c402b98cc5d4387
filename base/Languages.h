#pragma once

#include <string>

namespace tarvik {

// The language tables: Windows language identifiers, catalogue codes and the entries of the
// language box (0 "Deutsch", 1 "English", 2 "Espagnol").
std::string LanguageIdToCode(int languageId);
int LanguageIdToComboIndex(int languageId);
int ComboIndexToLanguageId(int comboIndex);

// The entry of the language box for a start without a stored language: the entry of the
// language in use (the code's first two letters), so that the next start keeps it.
int ComboIndexForLanguageCode(const std::string& code);

}  // namespace tarvik
