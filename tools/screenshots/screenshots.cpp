// Writes pictures of the main window's pages in German, English and Spanish and of the preview
// and message windows into a folder. Runs on a scratch home folder, so that the start-up sweep
// and the settings never touch the user's own.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BaseFuncs.h"
#include "DataFolder.h"
#include "HighlightImage.h"
#include "MOTDForm.h"
#include "MainForm.h"
#include "RegistryStore.h"
#include "ToDeleteForm.h"

using namespace tarvik;

namespace {

// Pairs the short code used in file names with the id written to the settings' Language value.
struct Language {
    const char* code;
    const char* id;  // as the settings store it
};

// Shows the window and processes pending events so layout and painting settle before the grab. A
// failed write is reported on stderr and returns false, and the caller goes on with the other
// pictures.
bool Save(QWidget& window, const QString& path) {
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Joins site, name and value with FieldSeparator into one record line for the preview window.
std::string Record(const char* site, const char* name, const char* value) {
    return std::string(site) + FieldSeparator + name + FieldSeparator + value;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 marks a usage error; 1 marks a failed setup or a failed picture.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // The variables are set before QApplication and the data folder are set up, so the paths built
    // from them point into the scratch folder.
    const QByteArray homePath = home.path().toUtf8();
    ::setenv("HOME", homePath.constData(), 1);
    ::setenv("XDG_DATA_HOME", (homePath + "/data").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (homePath + "/config").constData(), 1);

    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The data-folder setup reports its messages on stderr; if either step fails, no picture is
    // taken.
    if (!QDir().mkpath(out.path()) ||
        !SetUpDataFolder([](const std::string&, const std::string& text) {
            std::fprintf(stderr, "%s\n", text.c_str());
        })) {
        return 1;
    }

    bool ok = true;
    const std::array<const char*, 6> pages{"start", "friends", "settings",
                                           "lists", "about",   "help"};
    for (const Language& language :
         {Language{"de", "1031"}, Language{"en", "1033"}, Language{"es", "1034"}}) {
        // Each language gets its own registry file, and Language is written into it before the
        // form is constructed.
        auto registry = std::shared_ptr<RegistryStore>(OpenRegistryFile(
            home.filePath(QStringLiteral("registry-%1.reg").arg(language.code)).toStdString()));
        registry->Transact("Software\\TheTarvikProject", true, [&](RegistryKey& key) {
            key.Set("Language", RegistryValue::Text(language.id));
        });
        // Every service is a no-op, so taking pictures opens no browser, message box or modal
        // dialog and never quits.
        MainFormServices services;
        services.registry = registry;
        services.openUrl = [](const std::string&) {};
        services.showMessage = [](const std::string&, const std::string&, const std::string&) {};
        services.showModal = [](QDialog*) {};
        services.quit = [] {};
        TMainForm form(services);
        // Same order as `pages`, so index i pairs a tab with its file name, e.g. i 2 gives
        // ITSettings and "main-de-2-settings.png".
        const std::array<THighlightImage*, 6> tabs{form.ITCookies, form.ITFriends, form.ITSettings,
                                                   form.ITLists,   form.ITAbout,   form.ITHelp};
        for (std::size_t i = 0; i < pages.size(); ++i) {
            form.HandleTabSwitch(tabs[i]);
            // Save comes before `&& ok`, so every picture is still taken after an earlier one
            // failed.
            ok = Save(form, out.filePath(QStringLiteral("main-%1-%2-%3.png")
                                             .arg(language.code)
                                             .arg(i)
                                             .arg(pages[i]))) &&
                 ok;
        }
        // Hidden before the next language's form is built and shown.
        form.hide();

        // The preview and message windows are written only once, during the English pass.
        if (std::string(language.code) == "en") {
            TToDeleteFrm preview;
            preview.ShowRecords({Record(".tracker.example.com", "uid", "7f3a91c2e5"),
                                 Record(".ads.example.net", "campaign", "spring-42"),
                                 Record("shop.example.org", "session", "b81d0c")});
            ok = Save(preview, out.filePath(QStringLiteral("preview-window.png"))) && ok;
            TMOTD message;
            message.SetText(
                "Welcome to Tarvik!\r\n\r\nThis is the message of the day from the project "
                "server.\r\nIt is shown as plain text.");
            ok = Save(message, out.filePath(QStringLiteral("message-window.png"))) && ok;
        }
    }
    return ok ? 0 : 1;
}
