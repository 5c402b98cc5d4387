// The options in the registry store: the start-up read, the exit write, the autostart entry.
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <limits>
#include <string>

#include "Autostart.h"
#include "Languages.h"
#include "MainForm.h"
#include "RegistryStore.h"
#include "SRCheckBox.h"
#include "Settings.h"
#include "Translation.h"

namespace tarvik {

namespace {

// Used while the stored minutes are no number.
constexpr int kDefaultCleanInterval = 5 * 60000;

// n minutes in milliseconds; what does not fit a positive 32-bit number becomes the longest
// interval that does.
int CleanIntervalMilliseconds(std::int32_t minutes) {
    const std::int64_t milliseconds = std::int64_t{minutes} * 60000;
    if (milliseconds < 0 || milliseconds > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<int>(milliseconds);
}

RegistryValue Flag(const TSRCheckBox* box) {
    return RegistryValue::Dword(box->isChecked() ? 1 : 0);
}

}  // namespace

void TMainForm::ReadSettings() {
    RegistryStore& registry = *services_.registry;
    // The language box's entry while no identifier reads: the language in use, so that the next
    // start keeps it.
    {
        const QSignalBlocker quiet(CBLanguage);
        CBLanguage->setCurrentIndex(ComboIndexForLanguageCode(CurrentLanguage()));
    }

    // One protected block: the first value that does not read ends it, silently; the controls
    // not reached keep their form defaults.
    try {
        const auto flag = [&registry](const char* name) {
            return ReadBoolValue(registry, kProgramKey, name);
        };
        CBMarketingCookies->setChecked(flag("DeleteMarketingCookies"));
        CBRegistryCookies->setChecked(flag("DeleteRegistryCookies"));
        RBAllCookies->setChecked(flag("DeleteAllCookies"));
        if (!RBAllCookies->isChecked()) {
            RBOnlyDelete->setChecked(true);
        }
        CBAutomaticallyDelete->setChecked(flag("Autodelete"));
        CBDisableMOTD->setChecked(flag("noMOTD"));
        CBDisableUpdates->setChecked(flag("noAutoupdate"));  // may run CBDisableUpdatesChange
        Edit4->setText(
            QString::fromStdString(ReadTextValue(registry, kProgramKey, "Autodelete_min")));

        cleanTimerOn_ = CBAutomaticallyDelete->isChecked();
        CleanTimer->setInterval(kDefaultCleanInterval);
        if (cleanTimerOn_) {
            CleanTimer->start();
        }
        const int interval = CleanIntervalMilliseconds(ParseInteger(Edit4->text().toStdString()));
        CleanTimer->setInterval(interval);
        if (interval == 0) {
            // Switched on, but a Qt timer of interval 0 would fire all the time; this one never
            // fires.
            CleanTimer->stop();
        }

        const int languageId = ParseInteger(ReadTextValue(registry, kProgramKey, "Language"));
        {
            const QSignalBlocker quiet(CBLanguage);
            CBLanguage->setCurrentIndex(LanguageIdToComboIndex(languageId));
        }

        // A missing entry unchecks the box; its change handler then deletes nothing.
        CBAutoStart->setChecked(!ReadAutostartEntry().empty());
    } catch (const std::exception&) {
        // the rest keeps the form defaults
    }
}

void TMainForm::WriteSettings() {
    const std::string minutes = Edit4->text().toStdString();
    const std::string language = std::to_string(ComboIndexToLanguageId(CBLanguage->currentIndex()));
    services_.registry->Transact(kProgramKey, true, [&](RegistryKey& key) {
        key.Set("DeleteMarketingCookies", Flag(CBMarketingCookies));
        key.Set("DeleteRegistryCookies", Flag(CBRegistryCookies));
        key.Set("DeleteAllCookies", Flag(RBAllCookies));
        key.Set("Autodelete", Flag(CBAutomaticallyDelete));
        key.Set("noMOTD", Flag(CBDisableMOTD));
        key.Set("noAutoupdate", Flag(CBDisableUpdates));
        key.Set("Autodelete_min", RegistryValue::Text(minutes));
        key.Set("Language", RegistryValue::Text(language));
    });
}

void TMainForm::CBAutoStartChange() {
    RunCommand([this] {
        if (CBAutoStart->isChecked()) {
            WriteAutostartEntry(RunningExecutablePath());
        } else {
            DeleteAutostartEntry();
        }
    });
}

void TMainForm::CBDisableUpdatesChange() {
    CBDisableMOTD->setEnabled(!CBDisableUpdates->isChecked());
}

}  // namespace tarvik
