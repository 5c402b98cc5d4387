#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// The translation of an English text (a message id, matched exactly) in the current language;
// the text itself where the catalogue has none, and always while no catalogue serves the current
// language (English). Safe from any thread, also while another thread switches the language:
// each lookup answers in the old or the new language.
std::string Translate(std::string_view english);

// Makes `code` ("de", "es_ES", "en", ...) the current language. The catalogue is searched under
// the full code, then under its first two letters: the attached catalogues of the program first,
// then <program folder>/locale/<code>/LC_MESSAGES/default.mo. A code without a catalogue gives
// English.
void SelectLanguage(const std::string& code);

// The code last given to SelectLanguage (the start language until then).
std::string CurrentLanguage();

// The language the user's environment names: LANG cut before its first ".", else the user's
// locale as language and country (e.g. "de_DE"); "en" when nothing names one.
std::string EnvironmentLanguage();

}  // namespace tarvik
