#pragma once

class QWidget;

namespace tarvik {

// Replaces every non-empty designed text of `window` and of the widgets and actions it holds by
// its translation in the current language, and remembers each source text with that language.
// Called once when a window is created.
void TranslateComponent(QWidget* window);

// After a language change: shows each remembered text again as the translation of its source
// text in the current language, where the field still shows its designed text; fields that the
// program or the user has filled keep what they show. Nothing happens when the language is the
// one of the window's last translation.
void RetranslateComponent(QWidget* window);

}  // namespace tarvik
