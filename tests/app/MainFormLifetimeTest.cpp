// The main window's lifetime: start-up read and exit write, tray and closing, the clean
// commands, the status hand-over and the invitation. The desktop is stood in for by services
// that record what the window asks of it.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Autostart.h"
#include "BaseFuncs.h"
#include "Configuration.h"
#include "CookieListAddPatternForm.h"
#include "CookieListForm.h"
#include "DataFolder.h"
#include "HighlightImage.h"
#include "Languages.h"
#include "ListFiles.h"
#include "LoopbackServer.h"
#include "MOTDForm.h"
#include "MainForm.h"
#include "RegistryStore.h"
#include "SRCheckBox.h"
#include "Settings.h"
#include "StatusUpdate.h"
#include "ToDeleteForm.h"
#include "Translation.h"
#include "support/TempDir.h"

using namespace tarvik;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

namespace {

using Values = std::vector<std::pair<std::string, RegistryValue>>;

// The translation in the currently selected language, as a QString so that it can be compared with
// widget texts.
QString Tr(const char* english) {
    return QString::fromStdString(Translate(english));
}

std::string TrS(const char* english) {
    return Translate(english);
}

// One recorded showMessage call: the icon name, the caption and the text, in the order the window
// asked for them.
struct Shown {
    std::string icon;
    std::string caption;
    std::string text;
};

// One recorded showModal call. The title is taken when the call is made, and for a TMOTD so is its
// text, so later changes to the window do not alter the record.
struct Modal {
    QDialog* window = nullptr;
    QString title;
    std::string text;  // the message window's text
};

// The five windows as the program entry creates them, with services that record.
class Program {
public:
    // The services send messages, modal windows and quit requests into this object rather than to
    // the desktop, and openUrl does nothing. The lambdas capture this, so the object must not be
    // copied or assigned. The main window's start-up work runs while TMainForm is constructed,
    // before the other windows exist.
    explicit Program(std::shared_ptr<RegistryStore> registry, bool secondaryWindows = true) {
        MainFormServices services;
        services.registry = std::move(registry);
        services.openUrl = [](const std::string&) {};
        services.showMessage = [this](const std::string& icon, const std::string& caption,
                                      const std::string& text) {
            messages.push_back({icon, caption, text});
        };
        services.showModal = [this](QDialog* window) {
            Modal modal{window, window->windowTitle(), {}};
            if (auto* motdWindow = qobject_cast<TMOTD*>(window)) {
                modal.text = motdWindow->Text();
            }
            modals.push_back(modal);
        };
        services.quit = [this] { ++quits; };
        form = std::make_unique<TMainForm>(std::move(services));
        motd = std::make_unique<TMOTD>();
        preview = std::make_unique<TToDeleteFrm>();
        lists = std::make_unique<TCookieListFrm>();
        dialog = std::make_unique<TCookieListAddPatternFrm>();
        lists->SetPatternDialog(dialog.get());
        // handOverWaitsForTheWindows passes false so that a status reply can reach the main window
        // before it knows its secondary windows.
        if (secondaryWindows) {
            ConnectWindows();
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() { End(); }

    void ConnectWindows() { form->SetSecondaryWindows(motd.get(), preview.get(), lists.get()); }

    // Destroys the windows in reverse order; the main window's exit write runs last.
    void End() {
        dialog.reset();
        lists.reset();
        preview.reset();
        motd.reset();
        // Destroying the main window writes the settings, so tests that check stored values close
        // the Program's scope before reading the store.
        form.reset();
    }

    // Each showMessage call in order. Tests compare sizes to prove that an action showed exactly
    // one box or none.
    std::vector<Shown> messages;
    std::vector<Modal> modals;
    // Counts quit requests, because the services' quit never ends the test process.
    int quits = 0;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TMOTD> motd;
    std::unique_ptr<TToDeleteFrm> preview;
    std::unique_ptr<TCookieListFrm> lists;
    std::unique_ptr<TCookieListAddPatternFrm> dialog;
};

// Every value of the exit write, as a previous run would have left them; `changes` replaces or
// removes (type REG_NONE) single ones.
Values StoredValues(const Values& changes = {}) {
    // All flags are 1, the minutes are "5" and Language is "1033", which storedLanguage shows is
    // the value written for English.
    Values values = {
        {"DeleteMarketingCookies", RegistryValue::Dword(1)},
        {"DeleteRegistryCookies", RegistryValue::Dword(1)},
        {"DeleteAllCookies", RegistryValue::Dword(1)},
        {"Autodelete", RegistryValue::Dword(1)},
        {"noMOTD", RegistryValue::Dword(1)},
        {"noAutoupdate", RegistryValue::Dword(1)},
        {"Autodelete_min", RegistryValue::Text("5")},
        {"Language", RegistryValue::Text("1033")},
    };
    // A changed name is removed first, so no name occurs twice, and then appended again unless its
    // type is REG_NONE. For example, {"DeleteAllCookies", Dword(0)} leaves that entry at the end,
    // holding 0.
    for (const auto& [name, value] : changes) {
        std::erase_if(values, [&name](const auto& entry) { return entry.first == name; });
        if (value.type != REG_NONE) {
            values.emplace_back(name, value);
        }
    }
    return values;
}

// Every test stores this salt: the window has to use the stored override.
const std::string kSalt = "Pepper01";

// A status reply whose check value covers `fields` (1 to 5).
std::string ValidReply(const std::vector<std::string>& fields) {
    // covered joins the fields with nothing, just as the check is computed over fields 1 to 5 plus
    // the salt. joined puts FieldSeparator before each field, so the 32-digit check value becomes
    // field 0 after splitting.
    std::string covered;
    std::string joined;
    for (const std::string& field : fields) {
        covered += field;
        joined += FieldSeparator + field;
    }
    return Md5Hex(covered + kSalt) + joined;
}

// A tab-separated line in the Netscape cookie file layout. CookieLines counts such lines by their
// tabs.
std::string Line(const std::string& site, const std::string& name) {
    return site + "\tTRUE\t/\tFALSE\t2000000000\t" + name + "\tvalue";
}

// The sweep options of each startup-read case.
struct StartupCase {
    Values stored;
    bool marketing = true;
    bool registry = true;
    bool all = true;
    bool onlyDelete = false;
    bool autodelete = true;
    QString minutes = "5";
    bool timerActive = false;
    // Cases that leave the timer off do not compare its interval unless they set one.
    int interval = -1;      // -1: not looked at
    bool autoStart = true;  // no autostart entry exists: unchecked only when the read got that far
    // Under SelectLanguage("en"), English sits at combo index 1 and is written back as "1033".
    int languageIndex = 1;
    std::string writtenLanguage = "1033";
};

// reply goes to StartUpdate. counter is the expected label text. message is the text of the one
// modal that should open, or none. corruption expects the error box and a quit in place of the
// rest.
struct StatusCase {
    std::string reply;
    bool noMessageOfTheDay = false;
    bool corruption = false;
    QString counter;
    std::optional<std::string> message;
};

}  // namespace

// Lets QTest carry these structs in data columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(StartupCase)
Q_DECLARE_METATYPE(StatusCase)

class MainFormLifetimeTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, init before each test function and cleanup after it, and
    // each _data slot before its test to supply the rows.
    void initTestCase();
    void init();
    void cleanup();

    void firstStart();
    void startupRead_data();
    void startupRead();
    void storedLanguage_data();
    void storedLanguage();
    void autostartEntry();

    void closeHidesUntilTheSessionEnds();
    void trayMenu();

    void startupSweepCounts();
    void cleanNowShowsTheCount();
    void sweepErrorsShowTheStandardBox();
    void previewOfNothing();

    void statusHandOver_data();
    void statusHandOver();
    void handOverWaitsForTheWindows();
    void statusThreadDeliversToTheWindow();
    void statusThreadOutlivesTheWindow();
    void listThatCannotBeStoredEndsTheProgram();

    void invitationRefusedWithStartTexts_data();
    void invitationRefusedWithStartTexts();
    void invitationSent();

private:
    std::shared_ptr<RegistryStore> OpenStore();
    void Store(const Values& values);
    std::optional<RegistryValue> Stored(const std::string& name);
    std::string WriteCookies(int count);
    int CookieLines(const std::string& path);

    // data_ and dataHome_ last for the whole run. The home folder and the variables that point
    // into it are created again for each test.
    std::unique_ptr<TempDir> data_;
    std::unique_ptr<ScopedEnv> dataHome_;
    std::unique_ptr<ScopedEnv> lang_;
    std::unique_ptr<TempDir> home_;
    std::unique_ptr<ScopedEnv> homeEnv_;
    std::unique_ptr<ScopedEnv> configEnv_;
    std::shared_ptr<RegistryStore> registry_;
};

// The data folder is fixed once for the whole run. XDG_DATA_HOME therefore points at a temporary
// folder before SetUpDataFolder, whose error callback fails the test. LANG fixes the environment's
// language.
void MainFormLifetimeTest::initTestCase() {
    // The offscreen platform has no notification area; Qt's tray icon complains of it each time.
    QLoggingCategory::setFilterRules("qt.core.qobject.connect.warning=false");
    lang_ = std::make_unique<ScopedEnv>("LANG", "en_US.UTF-8");
    data_ = std::make_unique<TempDir>();
    dataHome_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data_->path().c_str());
    // QFAIL inside the callback only leaves the lambda, so the QVERIFY on the result is still
    // needed to stop the test.
    QVERIFY(
        SetUpDataFolder([](const std::string&, const std::string& text) { QFAIL(text.c_str()); }));
}

// A fresh HOME and XDG_CONFIG_HOME for each test, so the registry file and anything else the
// program keeps under them start out empty.
void MainFormLifetimeTest::init() {
    SelectLanguage("en");
    home_ = std::make_unique<TempDir>();
    homeEnv_ = std::make_unique<ScopedEnv>("HOME", home_->path().c_str());
    configEnv_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", home_->file(".config").c_str());
    // Program receives this same shared store, and Store writes through it before the windows are
    // built.
    registry_ = OpenStore();
    // Never the real project server, should a test start the status thread.
    Store({{"ProjectServer",
            RegistryValue::Text("http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()))},
           {"StatusReplySalt", RegistryValue::Text(kSalt)}});
}

void MainFormLifetimeTest::cleanup() {
    // Reset in the reverse order of init: the store goes before the variables it was opened under,
    // and the temporary home goes last.
    registry_.reset();
    configEnv_.reset();
    homeEnv_.reset();
    home_.reset();
    // DataFolder is fixed for the whole run: empty it for the next test.
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder())) {
        std::filesystem::remove_all(entry.path());
    }
    // Undoes a test that switched the language, such as firstStart with Spanish.
    SelectLanguage("en");
}

// A new store on the same file. Stored uses it, so reading back does not depend on registry_,
// which statusThreadOutlivesTheWindow resets.
std::shared_ptr<RegistryStore> MainFormLifetimeTest::OpenStore() {
    return OpenRegistryFile(home_->file("registry.reg"));
}

void MainFormLifetimeTest::Store(const Values& values) {
    // All values are written in one transaction on the program key.
    registry_->Transact(kProgramKey, true, [&values](RegistryKey& key) {
        for (const auto& [name, value] : values) {
            key.Set(name, value);
        }
    });
}

std::optional<RegistryValue> MainFormLifetimeTest::Stored(const std::string& name) {
    return OpenStore()->Read(kProgramKey, name);
}

// Replaces the cookie file under the temporary home with a header and count lines, each with its
// own site and name, and returns its path. A count of 0 leaves only the header.
std::string MainFormLifetimeTest::WriteCookies(int count) {
    std::string content = "# Netscape HTTP Cookie File\n";
    for (int i = 0; i < count; ++i) {
        content += Line(".site" + std::to_string(i) + ".example", "c" + std::to_string(i)) + "\n";
    }
    const std::string path = home_->file(".mozilla/firefox/test.default/cookies.txt");
    WriteFile(path, content);
    return path;
}

// Only cookie lines contain a tab, so the header and empty lines count 0. This is 0 after a sweep
// that removed everything.
int MainFormLifetimeTest::CookieLines(const std::string& path) {
    int lines = 0;
    for (const std::string& line : SplitLines(ReadFile(path))) {
        lines += line.find('\t') != std::string::npos ? 1 : 0;
    }
    return lines;
}

// Only init's server and salt are stored. The window must come up with its defaults and write all
// of them when it ends.
void MainFormLifetimeTest::firstStart() {
    SelectLanguage("es");  // the environment's language
    // Combo index 2 is Spanish, as storedLanguage shows, and the exit write must store its
    // language ID as text.
    const std::string languageId = std::to_string(ComboIndexToLanguageId(2));
    {
        Program program(registry_);
        TMainForm& form = *program.form;
        QVERIFY(form.CBMarketingCookies->isChecked());
        QVERIFY(form.CBRegistryCookies->isChecked());
        QVERIFY(form.RBAllCookies->isChecked());
        QVERIFY(!form.RBOnlyDelete->isChecked());
        QVERIFY(form.CBAutomaticallyDelete->isChecked());
        QCOMPARE(form.Edit4->text(), QString("5"));
        QVERIFY(!form.CleanTimer->isActive());
        QVERIFY(form.CBDisableMOTD->isChecked());
        QVERIFY(form.CBDisableMOTD->isEnabled());
        QVERIFY(form.CBDisableUpdates->isChecked());
        // With updates disabled no status request is made, so the counter label says so instead of
        // showing a count.
        QCOMPARE(form.LPeopleFree->text(), Tr("You disabled automatic Updates"));
        // Checked although there is no entry; nothing writes one.
        QVERIFY(form.CBAutoStart->isChecked());
        QCOMPARE(ReadAutostartEntry(), std::string());
        // The entry of the language in use, so that the next start keeps it.
        QCOMPARE(form.CBLanguage->currentIndex(), 2);
        QCOMPARE(form.LVersion->text().toStdString(), VersionLabelText());
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        // The name field's start text is remembered, and an invitation with it left unchanged is
        // refused.
        QCOMPARE(form.FStartName, form.EMyName->text().toStdString());
        QVERIFY(form.TrayIcon != nullptr);
        QCOMPARE(form.TrayIcon->toolTip(), QString("The Tarvik Project"));
        QVERIFY(program.messages.empty());
        QVERIFY(!Stored("DeleteAllCookies"));  // nothing is written before the end
    }
    const std::vector<std::pair<std::string, RegistryValue>> written = {
        {"DeleteMarketingCookies", RegistryValue::Dword(1)},
        {"DeleteRegistryCookies", RegistryValue::Dword(1)},
        {"DeleteAllCookies", RegistryValue::Dword(1)},
        {"Autodelete", RegistryValue::Dword(1)},
        {"noMOTD", RegistryValue::Dword(1)},
        {"noAutoupdate", RegistryValue::Dword(1)},
        {"Autodelete_min", RegistryValue::Text("5")},
        {"Language", RegistryValue::Text(languageId)},
    };
    // The Program's block has closed, so the window is gone. Each listed value must now exist with
    // exactly the listed type and data.
    for (const auto& [name, value] : written) {
        const auto stored = Stored(name);
        QVERIFY2(stored.has_value(), name.c_str());
        QCOMPARE(stored->type, value.type);
        QCOMPARE(stored->data, value.data);
    }
    // No cookie file exists under the fresh home, so the start-up sweep counted nothing and wrote
    // no counter.
    QVERIFY(!Stored("CookieCount"));
}

void MainFormLifetimeTest::startupRead_data() {
    QTest::addColumn<StartupCase>("c");
    const auto flag = [](std::uint32_t value) { return RegistryValue::Dword(value); };
    const auto text = [](const std::string& value) { return RegistryValue::Text(value); };
    // INT32_MAX milliseconds, the interval expected when the minutes overflow or are negative.
    const int longest = std::numeric_limits<std::int32_t>::max();

    StartupCase c;
    // Only four values, and the third is text where a DWORD belongs. The read stops there: the
    // first two boxes are unchecked, Autodelete keeps its default although 0 is stored, and the
    // autostart box is never reached.
    c.stored = {{"DeleteMarketingCookies", flag(0)},
                {"DeleteRegistryCookies", flag(0)},
                {"DeleteAllCookies", text("0")},
                {"Autodelete", flag(0)}};
    c.marketing = false;
    c.registry = false;
    QTest::newRow("DeleteAllCookies as text stops at it") << c;

    c = {};
    // DeleteAllCookies 0 selects the only-delete button. The read goes on to the autostart entry,
    // which does not exist, so that box ends unchecked.
    c.stored = StoredValues({{"DeleteAllCookies", flag(0)}});
    c.all = false;
    c.onlyDelete = true;
    c.timerActive = true;
    c.interval = 5 * 60000;
    c.autoStart = false;
    QTest::newRow("DeleteAllCookies 0 checks only delete") << c;

    c = {};
    // Minutes that are not a number stay in the edit as typed and give a five-minute timer. The
    // autostart box stays checked, so the read ended before the autostart entry.
    c.stored = StoredValues({{"Autodelete_min", text("abc")}});
    c.minutes = "abc";
    c.timerActive = true;
    c.interval = 5 * 60000;
    QTest::newRow("minutes abc: on, every five minutes") << c;

    c = {};
    // With 0 minutes automatic deletion is on, but the timer stays inactive with interval 0.
    c.stored = StoredValues({{"Autodelete_min", text("0")}});
    c.minutes = "0";
    c.interval = 0;
    c.autoStart = false;
    QTest::newRow("minutes 0: on, never fires") << c;

    c = {};
    // 7 × 60000 = 420000 ms.
    c.stored = StoredValues({{"Autodelete_min", text("7")}});
    c.minutes = "7";
    c.timerActive = true;
    c.interval = 7 * 60000;
    c.autoStart = false;
    QTest::newRow("minutes 7") << c;

    // c is not reset, so the minutes, the interval of 420000 and autoStart carry over. Only the
    // box and the timer state change, and the interval is still set although the timer is off.
    c.stored = StoredValues({{"Autodelete", flag(0)}, {"Autodelete_min", text("7")}});
    c.autodelete = false;
    c.timerActive = false;
    QTest::newRow("automatic deletion off keeps the timer off") << c;

    c = {};
    // 35792 × 60000 = 2147520000, just above 2147483647, so the interval is the largest a 32-bit
    // int holds.
    c.stored = StoredValues({{"Autodelete_min", text("35792")}});
    c.minutes = "35792";
    c.timerActive = true;
    c.interval = longest;
    c.autoStart = false;
    QTest::newRow("minutes beyond 32 bits: the longest interval") << c;

    // Kept from the row above: a negative count of minutes also gives the longest interval.
    c.stored = StoredValues({{"Autodelete_min", text("-3")}});
    c.minutes = "-3";
    QTest::newRow("negative minutes: the longest interval") << c;

    c = {};
    // A Language that is not a number ends the read before the autostart box. Index 1 and the
    // written 1033 show that English is used all the same.
    c.stored = StoredValues({{"Language", text("abc")}});
    c.timerActive = true;
    c.interval = 5 * 60000;
    QTest::newRow("Language abc stops before the autostart entry") << c;
}

// Each case stores only its own values on top of init's server and salt. It checks the widgets and
// then, once the window is gone, what the exit write stored.
void MainFormLifetimeTest::startupRead() {
    QFETCH(StartupCase, c);
    Store(c.stored);
    {
        Program program(registry_);
        TMainForm& form = *program.form;
        QCOMPARE(form.CBMarketingCookies->isChecked(), c.marketing);
        QCOMPARE(form.CBRegistryCookies->isChecked(), c.registry);
        QCOMPARE(form.RBAllCookies->isChecked(), c.all);
        QCOMPARE(form.RBOnlyDelete->isChecked(), c.onlyDelete);
        QCOMPARE(form.CBAutomaticallyDelete->isChecked(), c.autodelete);
        QCOMPARE(form.Edit4->text(), c.minutes);
        QCOMPARE(form.CleanTimer->isActive(), c.timerActive);
        if (c.interval >= 0) {
            QCOMPARE(form.CleanTimer->interval(), c.interval);
        }
        QCOMPARE(form.CBAutoStart->isChecked(), c.autoStart);
        QCOMPARE(form.CBLanguage->currentIndex(), c.languageIndex);
        // The read never creates an autostart entry, even in cases where the box stays checked.
        QCOMPARE(ReadAutostartEntry(), std::string());
    }
    // The minutes go back as typed.
    QCOMPARE(Stored("Autodelete_min")->data, c.minutes.toStdString());
    QCOMPARE(Stored("Language")->data, c.writtenLanguage);
}

void MainFormLifetimeTest::storedLanguage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("written");
    QTest::newRow("Spanish") << "1034" << 2 << "es"
                             << "1034";
    QTest::newRow("Greek gives English") << "1032" << 1 << "lang"
                                         << "1033";
}

// 1034 selects Spanish at index 2. 1032 gives English, which the exit write then stores as 1033.
void MainFormLifetimeTest::storedLanguage() {
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(QString, code);
    QFETCH(QString, written);
    Store(StoredValues({{"Language", RegistryValue::Text(stored.toStdString())}}));
    {
        Program program(registry_);
        QCOMPARE(program.form->CBLanguage->currentIndex(), index);
        // Translate("lang") yields the active language code, "lang" under English, so it shows
        // which translation is in use.
        QCOMPARE(Tr("lang"), code);
        // The window and its tray menu speak the language.
        QCOMPARE(program.form->MCleanNow->text(), Tr("Clean now"));
        // The menu text differs from the English one exactly when a translation is active.
        QCOMPARE(program.form->MCleanNow->text() == "Clean now", code == "lang");
    }
    QCOMPARE(QString::fromStdString(Stored("Language")->data), written);
}

// With an entry present, the box is checked and the entry is left unchanged. Without one, the box
// starts unchecked and each toggle writes or deletes the entry at once, using the running
// executable's path.
void MainFormLifetimeTest::autostartEntry() {
    Store(StoredValues());
    WriteAutostartEntry("/opt/tarvik/tarvik");
    {
        Program program(registry_);
        QVERIFY(program.form->CBAutoStart->isChecked());
        QCOMPARE(ReadAutostartEntry(), std::string("/opt/tarvik/tarvik"));
    }

    DeleteAutostartEntry();
    Program program(registry_);
    QVERIFY(!program.form->CBAutoStart->isChecked());
    QCOMPARE(ReadAutostartEntry(), std::string());
    // The user's changes take effect at once.
    program.form->CBAutoStart->setChecked(true);
    QCOMPARE(ReadAutostartEntry(), RunningExecutablePath());
    program.form->CBAutoStart->setChecked(false);
    QCOMPARE(ReadAutostartEntry(), std::string());
    QVERIFY(program.messages.empty());
}

void MainFormLifetimeTest::closeHidesUntilTheSessionEnds() {
    Program program(registry_);
    TMainForm& form = *program.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // close() returns false because the window ignores the close event; it neither closes nor asks
    // to quit.
    QVERIFY(!form.close());
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        QTRY_VERIFY(!form.isVisible());
    } else {
        // No notification area: the window must stay reachable.
        QTRY_VERIFY(form.isMinimized());
    }
    QCOMPARE(program.quits, 0);
    QVERIFY(form.TrayIcon != nullptr);

    // A left click on the icon brings the window back.
    emit form.TrayIcon->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(form.isVisible() && !form.isMinimized());

    // Once the session manager has asked, closing ends the program.
    form.FShuttingDown = true;
    QVERIFY(form.close());
    QCOMPARE(program.quits, 1);
}

// The popup holds Clean now, Settings, a separator and Exit in that order, and it is the tray
// icon's context menu. Settings opens the third page and shows the window; Exit asks to quit.
void MainFormLifetimeTest::trayMenu() {
    Program program(registry_);
    TMainForm& form = *program.form;
    const QList<QAction*> items = form.TNAPopup->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0], form.MCleanNow);
    QCOMPARE(items[1], form.Settings1);
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3], form.Exit1);
    QCOMPARE(form.TrayIcon->contextMenu(), form.TNAPopup);

    form.Settings1->trigger();
    QCOMPARE(form.PageControl1->currentIndex(), 2);
    QTRY_VERIFY(form.isVisible());
    QCOMPARE(program.quits, 0);

    form.Exit1->trigger();
    QCOMPARE(program.quits, 1);
}

// Two cookies deleted at start-up are added to the stored 5, which gives 7, and no box appears.
void MainFormLifetimeTest::startupSweepCounts() {
    const std::string cookies = WriteCookies(2);
    Store({{"CookieCount", RegistryValue::Dword(5)}});
    Program program(registry_);
    QCOMPARE(CookieLines(cookies), 0);
    QCOMPARE(Stored("CookieCount")->data, RegistryValue::Dword(7).data);
    QVERIFY(program.messages.empty());
}

void MainFormLifetimeTest::cleanNowShowsTheCount() {
    Program program(registry_);
    TMainForm& form = *program.form;
    const std::string cookies = WriteCookies(3);

    // Three cookies are removed: the box reports 3, the file keeps only its header, and
    // CookieCount goes from absent to 3.
    form.BCleanCookiesNowClick();
    QCOMPARE(program.messages.size(), std::size_t{1});
    QCOMPARE(program.messages[0].icon, std::string("information"));
    QCOMPARE(program.messages[0].caption, TrS("Live free and prosper"));
    QCOMPARE(program.messages[0].text, std::string("3 Cookies cleaned! You are now free again!"));
    QCOMPARE(CookieLines(cookies), 0);
    QCOMPARE(Stored("CookieCount")->data, RegistryValue::Dword(3).data);

    // Nothing found: the box says 0 and the counter stays.
    form.BCleanCookiesNowClick();
    QCOMPARE(program.messages.size(), std::size_t{2});
    QCOMPARE(program.messages[1].text, std::string("0 Cookies cleaned! You are now free again!"));
    QCOMPARE(Stored("CookieCount")->data, RegistryValue::Dword(3).data);

    // From the tray menu while the window is hidden.
    form.hide();
    // WriteCookies replaces the file, so exactly one cookie is there again: 3 + 1 = 4.
    WriteCookies(1);
    form.MCleanNow->trigger();
    QCOMPARE(program.messages.size(), std::size_t{3});
    QCOMPARE(program.messages[2].text, std::string("1 Cookies cleaned! You are now free again!"));
    QCOMPARE(Stored("CookieCount")->data, RegistryValue::Dword(4).data);

    // The timer's sweep is silent.
    WriteCookies(2);
    // Two more make 4 + 2 = 6, and the message count stays at three.
    form.CleanTimerTimer();
    QCOMPARE(program.messages.size(), std::size_t{3});
    QCOMPARE(Stored("CookieCount")->data, RegistryValue::Dword(6).data);
}

void MainFormLifetimeTest::sweepErrorsShowTheStandardBox() {
    // Only the lists decide, and the user's own blacklist cannot be read.
    Store(StoredValues({{"DeleteAllCookies", RegistryValue::Dword(0)}}));
    // A directory under the blacklist's name makes reading that list fail.
    std::filesystem::create_directory(DataFolder() + "CustomBlacklist.txt");
    const std::string cookies = WriteCookies(1);

    Program program(registry_);
    TMainForm& form = *program.form;
    // The start-up sweep failed; what comes after it still ran.
    QCOMPARE(program.messages.size(), std::size_t{1});
    QCOMPARE(program.messages[0].icon, std::string("error"));
    QCOMPARE(program.messages[0].caption, std::string("The Tarvik Project"));
    QVERIFY(!program.messages[0].text.empty());
    QVERIFY(form.TrayIcon != nullptr);
    QCOMPARE(form.ITCookies->pictureName(), std::string("cookiesover"));

    // "Clean now": the error box instead of the result, nothing counted.
    form.BCleanCookiesNowClick();
    QCOMPARE(program.messages.size(), std::size_t{2});
    QCOMPARE(program.messages[1].caption, std::string("The Tarvik Project"));

    // A tick reports once and the timer goes on.
    form.CleanTimerTimer();
    QCOMPARE(program.messages.size(), std::size_t{3});
    QVERIFY(form.CleanTimer->isActive());

    // Over all three failed sweeps, the cookie stayed and nothing was ever counted.
    QCOMPARE(CookieLines(cookies), 1);
    QVERIFY(!Stored("CookieCount"));
}

void MainFormLifetimeTest::previewOfNothing() {
    Program program(registry_);
    program.form->LPreviewCookiesClick();
    QCOMPARE(program.messages.size(), std::size_t{1});
    QCOMPARE(program.messages[0].icon, std::string("information"));
    QCOMPARE(program.messages[0].caption, TrS("Already free"));
    QCOMPARE(program.messages[0].text, TrS("No cookies found - what a pleasant surprise!"));
    QVERIFY(program.modals.empty());

    // With a cookie the preview window opens, and nothing is deleted or counted.
    const std::string cookies = WriteCookies(1);
    program.form->LPreviewCookiesClick();
    QCOMPARE(program.modals.size(), std::size_t{1});
    // The preview opens through showModal, which here only records the window, so the sweep never
    // runs.
    QCOMPARE(program.modals[0].window, static_cast<QDialog*>(program.preview.get()));
    QCOMPARE(CookieLines(cookies), 1);
    QVERIFY(!Stored("CookieCount"));
}

// The fields given to ValidReply become fields 1 to 5: the offered version, an unused text, the
// count, another unused text and the message. "x" and "y" only feed the check.
void MainFormLifetimeTest::statusHandOver_data() {
    QTest::addColumn<StatusCase>("c");
    const std::string label = VersionLabelText();
    const std::string counter = "42 people are free again!";

    StatusCase c;
    // The offered version equals the installed label, so the message of the day is shown.
    c.reply = ValidReply({label, "x", "42", "y", "Hello\r\nWorld"});
    c.counter = QString::fromStdString(counter);
    c.message = "Hello\r\nWorld";
    QTest::newRow("counter and message of the day") << c;

    // The same reply with the message disabled: only the counter changes and no modal opens.
    c.noMessageOfTheDay = true;
    c.message.reset();
    QTest::newRow("message of the day disabled") << c;

    // A different offered version brings the notice, although noMessageOfTheDay is still true from
    // the row above.
    c.reply = ValidReply({"9.9", "x", "42", "y", "Hello"});
    c.message =
        "A newer version of Tarvik is available!\r\n"
        "Please go to the Tarvik Project Webpage and obtain the latest version.\r\n\r\n"
        "Installed: " +
        label + ", Available: 9.9";
    QTest::newRow("version notice, also with the message disabled") << c;

    c = {};
    c.reply = ValidReply({label, "x", "42", "y", "Hello"});
    // Searching from 33 skips the 32 hex digits and the separator, so the replaced "42" lies in
    // the fields the check covers, and the check fails.
    c.reply.replace(c.reply.find("42", 33), 2, "43");  // past the check value
    c.corruption = true;
    QTest::newRow("failed check") << c;

    // An empty reply has fewer than six fields. Only the counter text changes and nothing opens.
    c = {};
    c.counter = "(no internet connection)";
    QTest::newRow("no reply") << c;
}

void MainFormLifetimeTest::statusHandOver() {
    QFETCH(StatusCase, c);
    Program program(registry_);
    TMainForm& form = *program.form;
    form.CBDisableMOTD->setChecked(c.noMessageOfTheDay);
    const QString before = form.LPeopleFree->text();

    // StartUpdate takes the reply as the status thread would hand it over.
    form.StartUpdate(c.reply);
    if (c.corruption) {
        QCOMPARE(program.messages.size(), std::size_t{1});
        QCOMPARE(program.messages[0].icon, std::string("error"));
        QCOMPARE(program.messages[0].caption, std::string(kDataCorruptionCaption));
        QCOMPARE(program.messages[0].text, std::string(kDataCorruptionText));
        QCOMPARE(program.quits, 1);
        // On corruption the counter label keeps its old text; the box and the quit are the only
        // effects.
        QCOMPARE(form.LPeopleFree->text(), before);
        QVERIFY(program.modals.empty());
        return;
    }
    QVERIFY(program.messages.empty());
    QCOMPARE(program.quits, 0);
    QCOMPARE(form.LPeopleFree->text(), c.counter);
    if (c.message) {
        QCOMPARE(program.modals.size(), std::size_t{1});
        QCOMPARE(program.modals[0].window, static_cast<QDialog*>(program.motd.get()));
        QCOMPARE(program.modals[0].text, *c.message);
    } else {
        QVERIFY(program.modals.empty());
    }
}

// Without secondary windows the reply is held: after events are processed nothing has changed.
// Once ConnectWindows runs, the held reply is shown.
void MainFormLifetimeTest::handOverWaitsForTheWindows() {
    Program program(registry_, false);
    TMainForm& form = *program.form;
    const QString before = form.LPeopleFree->text();
    form.CBDisableMOTD->setChecked(false);
    form.StartUpdate(ValidReply({VersionLabelText(), "x", "8", "y", "Hi"}));
    QCoreApplication::processEvents();
    QCOMPARE(form.LPeopleFree->text(), before);
    QVERIFY(program.modals.empty());

    program.ConnectWindows();
    QTRY_COMPARE(form.LPeopleFree->text(), QString("8 people are free again!"));
    QCOMPARE(program.modals.size(), std::size_t{1});
    QCOMPARE(program.modals[0].text, std::string("Hi"));
}

// A real status thread against the loopback server, which answers the status request and then the
// four list downloads in order. The first body reports the stored 9, after which CookieCount is
// reset to 0.
void MainFormLifetimeTest::statusThreadDeliversToTheWindow() {
    test::LoopbackServer server;
    server.queue("HTTP/1.0 200 OK\r\n\r\n" +
                 ValidReply({VersionLabelText(), "x", "77", "y", "Welcome"}));
    for (int i = 0; i < 4; ++i) {
        server.queue("HTTP/1.0 200 OK\r\n\r\nexample\\.org\r\n");
    }
    Store(StoredValues({{"noAutoupdate", RegistryValue::Dword(0)},
                        {"noMOTD", RegistryValue::Dword(0)},
                        {"CookieCount", RegistryValue::Dword(9)},
                        {"ProjectServer", RegistryValue::Text(server.url())}}));
    Program program(registry_);
    TMainForm& form = *program.form;
    QVERIFY(form.CBDisableMOTD->isEnabled());

    // Up to 30 s: the thread first waits 500 ms and then makes five requests one after another.
    QTRY_COMPARE_WITH_TIMEOUT(form.LPeopleFree->text(), QString("77 people are free again!"),
                              30000);
    QCOMPARE(program.modals.size(), std::size_t{1});
    QCOMPARE(program.modals[0].text, std::string("Welcome"));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t{5});
    QCOMPARE(requests[0].body, std::string("mycookies=9&lang=lang"));
    QCOMPARE(Stored("CookieCount")->data, RegistryValue::Dword(0).data);
    QVERIFY(program.messages.empty());
}

// Only the status reply is queued, yet all four list requests still reach the server. The weak
// pointer expires only after the thread has released its own copy of the environment.
void MainFormLifetimeTest::statusThreadOutlivesTheWindow() {
    test::LoopbackServer server;
    server.queue("HTTP/1.0 200 OK\r\n\r\n" +
                 ValidReply({VersionLabelText(), "x", "5", "y", "Bye"}));
    Store(StoredValues({{"noAutoupdate", RegistryValue::Dword(0)},
                        {"noMOTD", RegistryValue::Dword(0)},
                        {"ProjectServer", RegistryValue::Text(server.url())}}));
    // The thread holds its own share of the store until it has ended.
    const std::weak_ptr<RegistryStore> store = registry_;
    {
        Program program(registry_);
        // With registry_ reset as well, the thread's copy is the last owner of the store.
        registry_.reset();
    }  // gone before the thread's first request
    QTRY_VERIFY_WITH_TIMEOUT(store.expired(), 30000);
    QCOMPARE(server.requests().size(), std::size_t{5});
}

void MainFormLifetimeTest::listThatCannotBeStoredEndsTheProgram() {
    // A folder where a list file belongs; the server is unreachable, so the empty download has
    // to create the file and cannot.
    std::filesystem::create_directory(DataFolder() + "MarketingWhiteList.txt");
    // Enabling updates starts the status thread. The server is init's closed port, so every
    // download is empty.
    Store(StoredValues({{"noAutoupdate", RegistryValue::Dword(0)}}));
    Program program(registry_);

    // The write failure is reported through onWriteFailure: an error box naming the file, then a
    // quit request.
    QTRY_COMPARE_WITH_TIMEOUT(program.quits, 1, 30000);
    QCOMPARE(program.messages.size(), std::size_t{1});
    QCOMPARE(program.messages[0].icon, std::string("error"));
    QCOMPARE(program.messages[0].caption, TrS("Error"));
    QVERIFY(program.messages[0].text.find("MarketingWhiteList.txt") != std::string::npos);
}

void MainFormLifetimeTest::invitationRefusedWithStartTexts_data() {
    QTest::addColumn<int>("unchanged");
    QTest::newRow("name") << 0;
    QTest::newRow("address") << 1;
    QTest::newRow("recipients") << 2;
}

// Each row leaves one field at its start text and fills the other two. Button2Click must refuse
// with the error box and send nothing.
void MainFormLifetimeTest::invitationRefusedWithStartTexts() {
    QFETCH(int, unchanged);
    test::LoopbackServer server;
    Store({{"ProjectServer", RegistryValue::Text(server.url())}});
    Program program(registry_);
    TMainForm& form = *program.form;
    if (unchanged != 0) {
        form.EMyName->setText("Ann");
    }
    if (unchanged != 1) {
        form.EMyAddress->setText("ann@example.org");
    }
    if (unchanged != 2) {
        form.MRecipients->setPlainText("bob@example.org");
    }
    form.Button2Click();
    QCOMPARE(program.messages.size(), std::size_t{1});
    QCOMPARE(program.messages[0].icon, std::string("error"));
    QCOMPARE(program.messages[0].caption, TrS("Error"));
    QCOMPARE(program.messages[0].text, TrS("You have to enter your own data!"));
    QVERIFY(program.modals.empty());
    QVERIFY(server.requests().empty());
}

// Expected encoding: "_" and the blank become %5F and %20, "@" becomes %40, and the plain-text
// newline goes out as CR LF, %0D%0A. The language code is appended unencoded.
void MainFormLifetimeTest::invitationSent() {
    test::LoopbackServer server;
    server.queue("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<b>Thanks</b>");
    Store({{"ProjectServer", RegistryValue::Text(server.url())}});
    Program program(registry_);
    TMainForm& form = *program.form;
    form.EMyName->setText("A_B C");
    form.EMyAddress->setText("me@example.org");
    form.MRecipients->setPlainText("a@example.org\nb@example.org");

    form.Button2Click();
    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t{1});
    // The invitation is posted to /save.php on the configured server.
    QVERIFY(requests[0].head.starts_with("POST /save.php "));
    QCOMPARE(requests[0].body,
             std::string("name=A%5FB%20C&email=me%40example.org"
                         "&mailto=a%40example.org%0D%0Ab%40example.org&lang=lang"));
    QVERIFY(program.messages.empty());
    QCOMPARE(program.modals.size(), std::size_t{1});
    QCOMPARE(program.modals[0].window, static_cast<QDialog*>(program.motd.get()));
    // The answer opens in the message-of-the-day window under its own title, shown as plain text
    // so that the markup appears literally.
    QCOMPARE(program.modals[0].title, QString("Tarvik: E-Mail"));
    // The answer as it came, shown as plain text.
    QCOMPARE(program.modals[0].text, std::string("<b>Thanks</b>"));
    QCOMPARE(program.motd->Memo1->toPlainText(), QString("<b>Thanks</b>"));
}

// QTEST_MAIN creates the QApplication the widgets need and runs the private slots in their
// declared order.
QTEST_MAIN(MainFormLifetimeTest)
#include "MainFormLifetimeTest.moc"
