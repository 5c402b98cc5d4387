/*
 * Qt Test suite that drives the program's main window through its widgets: tab images that switch
 * pages, link labels, picture buttons, the donation amount field, tri-state and paired check
 * boxes, the language box, and whether texts fit in each language. Before each test, init points
 * HOME and the XDG folders into a fresh temporary folder, sets up the data folder, selects English
 * and builds the form. The form's services record opened URLs and shown message texts instead of
 * acting on them. cleanup then tears these down in the reverse order. Tests read the form's
 * members directly and compare the recorded urls_ and messages_ with the expected values.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Configuration.h"
#include "DataFolder.h"
#include "HighlightImage.h"
#include "MainForm.h"
#include "RegistryStore.h"
#include "SRCheckBox.h"
#include "Translation.h"
#include "WindowTranslation.h"
#include "support/TempDir.h"

using namespace tarvik;
using tarvik::test::ScopedEnv;
using tarvik::test::TempDir;

namespace {

// Base picture names of the six tab images, in page order; an active tab shows the name with
// "over" appended. Index i matches the Tag() checked in formDefaults.
const std::array<std::string, 6> kTabPictures{"cookies", "friends", "settings",
                                              "lists",   "about",   "help"};

// Same order as kTabPictures and the pages of PageControl1, so index i in any of them names the
// same tab.
std::array<THighlightImage*, 6> TabImages(const TMainForm& form) {
    return {form.ITCookies, form.ITFriends, form.ITSettings,
            form.ITLists,   form.ITAbout,   form.ITHelp};
}

// Current picture names of all tab images, in tab order, so a whole row can be compared with
// PicturesForActivePage in one QCOMPARE.
std::vector<std::string> PictureNames(const TMainForm& form) {
    std::vector<std::string> names;
    for (const THighlightImage* image : TabImages(form)) {
        names.push_back(image->pictureName());
    }
    return names;
}

// The pictures of the tab images when page `active` was chosen by its tab image.
std::vector<std::string> PicturesForActivePage(int active) {
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        // For example, active 2 gives cookies, friends, settingsover, lists, about, help.
        names.push_back(kTabPictures[i] + (i == active ? "over" : ""));
    }
    return names;
}

// findChildren searches at any depth, so a label nested inside containers on the page is found
// too; the first exact match wins, and nullptr means no label has that text.
QLabel* FindLabel(QWidget* parent, const QString& text) {
    for (QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// A point on the text of a link label (its left end), where a click counts.
QPoint OnText(const QLabel* label) {
    return {3, label->height() / 2};
}

// Sends the enter event synchronously at local point (2,2), so hover handlers run without moving
// the real cursor and without the window being shown.
void Enter(QWidget* widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

// Counterpart of Enter: delivers a bare Leave event synchronously.
void Leave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

}  // namespace

// QTest runs init before and cleanup after every private slot, and runs each slot with a _data
// companion once per row.
class MainFormPagesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formDefaults();
    void loadJpegResource();
    void tabSwitch_data();
    void tabSwitch();
    void clickingTheActiveTabChangesNothingVisible();
    void hoverNeverChangesTheActivePagesImage();
    void otherPageSwitchesKeepTheTabPictures();
    void links_data();
    void links();
    void linkLabelsTakeClicksOnlyOnTheirText();
    void pictureButtonsRunTheirCommandFromPictureAndCaption();
    void editAmountTakesDigitsOnly_data();
    void editAmountTakesDigitsOnly();
    void editAmountRefusesLettersTypedOrPasted();
    void donationAddress();
    void noticeLabelStaysBoldAfterHover();
    void customCookiesAlwaysBackToGrayed();
    void radioPair();
    void changeSignalOnlyOnRealChanges();
    void languageSwitchByTheUser();
    void textsFitInEveryLanguage_data();
    void textsFitInEveryLanguage();

private:
    // Holds the home, data and config folders and the registry file of one test; it is reset last
    // in cleanup, after everything that uses it.
    std::unique_ptr<TempDir> dir_;
    // Environment overrides kept alive for one test; they are cleared in cleanup before the folder
    // they point to goes.
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    // Every URL the form handed to openUrl, in order.
    std::vector<std::string> urls_;
    // Message texts the form handed to showMessage; the first two arguments are dropped.
    std::vector<std::string> messages_;
    // Destroyed first in cleanup, so the form never outlives the environment and folder it was
    // built with.
    std::unique_ptr<TMainForm> form_;
};

void MainFormPagesTest::init() {
    dir_ = std::make_unique<TempDir>();
    // The start-up sweep and the settings stay inside the test's own folder.
    env_.push_back(std::make_unique<ScopedEnv>("HOME", dir_->path().c_str()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", dir_->file("data").c_str()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", dir_->file("config").c_str()));
    // The environment is already set here, so the data folder is set up under the temporary paths.
    // The callback ignores what it is given, and the test fails if setup returns false.
    QVERIFY(SetUpDataFolder([](const std::string&, const std::string&) {}));
    // Expected texts such as "About us" and "Tarvik Settings" are the English ones.
    SelectLanguage("en");

    // The fixture object persists across tests, so the recorders must be emptied for each one.
    urls_.clear();
    messages_.clear();
    MainFormServices services;
    // The registry is backed by a file inside the temporary folder.
    services.registry = OpenRegistryFile(dir_->file("registry.reg"));
    services.openUrl = [this](const std::string& url) { urls_.push_back(url); };
    services.showMessage = [this](const std::string&, const std::string&, const std::string& text) {
        messages_.push_back(text);
    };
    // Modal dialogs and quitting do nothing, so no dialog blocks a test and the application keeps
    // running.
    services.showModal = [](QDialog*) {};
    services.quit = [] {};
    form_ = std::make_unique<TMainForm>(std::move(services));
    messages_.clear();  // whatever the start-up said
}

void MainFormPagesTest::cleanup() {
    // The form goes first. English is selected again because languageSwitchByTheUser and
    // textsFitInEveryLanguage change the language for the process.
    form_.reset();
    SelectLanguage("en");
    env_.clear();
    dir_.reset();
}

void MainFormPagesTest::formDefaults() {
    TMainForm& f = *form_;
    QCOMPARE(f.windowTitle(), QStringLiteral("Tarvik"));
    QCOMPARE(f.size(), QSize(665, 358));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QCOMPARE(f.PageControl1->count(), 6);
    QCOMPARE(f.PageControl1->currentIndex(), 0);
    const std::array<QWidget*, 6> pages{f.TBStart, f.TSFriends, f.TSSettings,
                                        f.TSLists, f.TSAbout,   f.TSHelp};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(TabImages(f)[i]->Tag(), i);
        QCOMPARE(f.PageControl1->widget(i), pages[i]);
    }
    QCOMPARE(f.ITAbout->toolTip(), QStringLiteral("About us"));
    // Page 0 is current at start, so only the cookies image shows its "over" picture.
    QCOMPARE(PictureNames(f), PicturesForActivePage(0));

    QVERIFY(f.RBAllCookies->isChecked());
    QVERIFY(!f.RBOnlyDelete->isChecked());
    QVERIFY(f.CBMarketingCookies->isChecked());
    QVERIFY(f.CBRegistryCookies->isChecked());
    // The custom cookies box starts grayed, meaning partially checked.
    QCOMPARE(f.CBCustomCookies->checkState(), Qt::PartiallyChecked);
    QVERIFY(f.CBAutomaticallyDelete->isChecked());
    QCOMPARE(f.Edit4->text(), QStringLiteral("5"));
    QVERIFY(f.CBDisableMOTD->isChecked());
    QVERIFY(f.CBDisableUpdates->isChecked());
    QVERIFY(f.CBAutoStart->isChecked());
    QVERIFY(!f.CBLanguage->isEditable());
    QCOMPARE(f.CBLanguage->count(), 3);
    QCOMPARE(f.CBLanguage->itemText(2), QStringLiteral("Espagnol"));
    QCOMPARE(f.EMyName->text(), QStringLiteral("Anonymous"));
    QCOMPARE(f.EMyAddress->text(), QString::fromUtf8(kSampleSenderAddress));
    QVERIFY(f.EditAmount->text().isEmpty());
    // Only the whole amount can be typed; the cents field is read-only.
    QVERIFY(f.EditCents->isReadOnly());
    QCOMPARE(f.SelectCurr->currentText(), QStringLiteral("EUR"));
    QCOMPARE(f.Label15->text(), QStringLiteral("Contact us: ") + kContactAddress);
}

void MainFormPagesTest::loadJpegResource() {
    THighlightImage image;
    // The name is lower-cased before the lookup: "CookiesOver" is loaded from cookiesover.jpg.
    LoadJpegResource("CookiesOver", &image);
    QCOMPARE(image.pictureName(), std::string("cookiesover"));
    QImage expected(QStringLiteral(":/images/cookiesover.jpg"), "jpeg");
    QVERIFY(!expected.isNull());
    // Both images are converted to RGB32 so that a difference only in pixel format cannot fail the
    // comparison.
    QCOMPARE(image.pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));

    // Each failing load must throw std::runtime_error and leave the target label without a pixmap.
    QLabel plain;
    for (const char* missing : {"nothing", "", "logo"}) {  // logo is a PNG, not a JPEG
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, LoadJpegResource(missing, &plain));
    }
    QVERIFY(plain.pixmap().isNull());
}

void MainFormPagesTest::tabSwitch_data() {
    QTest::addColumn<int>("tab");
    for (int i = 0; i < 6; ++i) {
        // Each row is named after the tab's base picture name.
        QTest::newRow(kTabPictures[i].c_str()) << i;
    }
}

void MainFormPagesTest::tabSwitch() {
    QFETCH(int, tab);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // From another page first, so that every tab really switches.
    QTest::mouseClick(TabImages(*form_)[(tab + 3) % 6], Qt::LeftButton);
    // For example, tab 4 (about) first clicks tab 1 (friends), then about.
    QTest::mouseClick(TabImages(*form_)[tab], Qt::LeftButton);
    QCOMPARE(form_->PageControl1->currentIndex(), tab);
    // The form is shown, so the new current page must actually be visible.
    QVERIFY(form_->PageControl1->currentWidget()->isVisible());
    QCOMPARE(PictureNames(*form_), PicturesForActivePage(tab));
}

void MainFormPagesTest::clickingTheActiveTabChangesNothingVisible() {
    // The call makes Lists (index 3) current directly. grab() renders the form even while it is
    // hidden, so the pixels before and after the click can be compared.
    form_->HandleTabSwitch(form_->ITLists);
    const QImage before = form_->grab().toImage();
    QTest::mouseClick(form_->ITLists, Qt::LeftButton);
    QCOMPARE(form_->PageControl1->currentIndex(), 3);
    QCOMPARE(form_->grab().toImage(), before);
}

void MainFormPagesTest::hoverNeverChangesTheActivePagesImage() {
    form_->HandleTabSwitch(form_->ITFriends);

    Enter(form_->ITHelp);
    // An inactive tab shows "over" only while the mouse is over it.
    QCOMPARE(form_->ITHelp->pictureName(), std::string("helpover"));
    Leave(form_->ITHelp);
    QCOMPARE(form_->ITHelp->pictureName(), std::string("help"));

    Enter(form_->ITFriends);
    QCOMPARE(form_->ITFriends->pictureName(), std::string("friendsover"));
    Leave(form_->ITFriends);
    // The active tab keeps its "over" picture after the mouse leaves.
    QCOMPARE(form_->ITFriends->pictureName(), std::string("friendsover"));
    QCOMPARE(PictureNames(*form_), PicturesForActivePage(1));
}

void MainFormPagesTest::otherPageSwitchesKeepTheTabPictures() {
    // Pages reached through links or Settings1Click must not change any tab picture; About stays
    // drawn as the active tab.
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->HandleTabSwitch(form_->ITAbout);
    const std::vector<std::string> pictures = PictureNames(*form_);

    QTest::mouseClick(form_->LTellYourFriends, Qt::LeftButton, {}, OnText(form_->LTellYourFriends));
    QCOMPARE(form_->PageControl1->currentWidget(), form_->TSFriends);
    QCOMPARE(PictureNames(*form_), pictures);

    form_->HandleTabSwitch(form_->ITAbout);
    QTest::mouseClick(form_->LHelpUsGrow, Qt::LeftButton, {}, OnText(form_->LHelpUsGrow));
    QCOMPARE(form_->PageControl1->currentWidget(), form_->TSHelp);
    QCOMPARE(PictureNames(*form_), pictures);

    // The form is hidden first, so Settings1Click must show it again as well as switch the page.
    form_->hide();
    form_->Settings1Click();
    QCOMPARE(form_->PageControl1->currentWidget(), form_->TSSettings);
    QVERIFY(form_->isVisible());
    QCOMPARE(PictureNames(*form_), pictures);

    // The image of the page that was left shows as active until the mouse passes over it.
    Enter(form_->ITAbout);
    Leave(form_->ITAbout);
    // After one pass of the mouse, the About image goes back to its plain picture.
    QCOMPARE(form_->ITAbout->pictureName(), std::string("about"));
}

void MainFormPagesTest::links_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("target");
    const QString site = QString::fromUtf8(kProjectWebSite);
    const QString mail = QStringLiteral("mailto:") + kContactAddress;
    // Column values are keys into the map in links. Targets are the project site or a mailto: link
    // to the contact address.
    QTest::newRow("logo") << "ITarvik" << site;
    QTest::newRow("notice label") << "Label3" << site;
    QTest::newRow("feedback") << "LFeedback" << site;
    QTest::newRow("contact") << "Label15" << mail;
    QTest::newRow("contact on the Help page") << "Label34" << mail;
}

void MainFormPagesTest::links() {
    QFETCH(QString, control);
    QFETCH(QString, target);
    const std::map<QString, QLabel*> controls{{"ITarvik", form_->ITarvik},
                                              {"Label3", form_->Label3},
                                              {"LFeedback", form_->LFeedback},
                                              {"Label15", form_->Label15},
                                              {"Label34", form_->Label34}};
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QLabel* label = controls.at(control);
    form_->PageControl1->setCurrentWidget(form_->TSAbout);
    // Labels start on the About page. The Help page is tried only when the label is in the form's
    // own window and About does not show it.
    if (label->window() == form_.get() && !label->isVisible()) {
        form_->PageControl1->setCurrentWidget(form_->TSHelp);
    }
    QVERIFY(label->isVisible());
    QTest::mouseClick(label, Qt::LeftButton, {}, OnText(label));
    // Exactly one URL is opened per click.
    QCOMPARE(urls_, std::vector<std::string>{target.toStdString()});
}

void MainFormPagesTest::linkLabelsTakeClicksOnlyOnTheirText() {
    form_->show();
    form_->PageControl1->setCurrentWidget(form_->TSAbout);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    TLinkLabel* link = form_->LFeedback;
    // The label is wider than its text, so a point 3 pixels from its right edge is off the text
    // and must open nothing.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(link->width() - 3, link->height() / 2));
    QVERIFY(urls_.empty());
    QTest::mouseClick(link, Qt::LeftButton, {}, OnText(link));
    QCOMPARE(urls_.size(), std::size_t{1});
}

void MainFormPagesTest::pictureButtonsRunTheirCommandFromPictureAndCaption() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // "Clean Cookies now" tells its result; the sweep finds nothing in the empty home.
    QTest::mouseClick(form_->LCleanCookiesNow, Qt::LeftButton);
    QCOMPARE(messages_.size(), std::size_t{1});
    QTest::mouseClick(form_->IBCleanCookiesNow, Qt::LeftButton, {}, QPoint(2, 24));
    QCOMPARE(messages_.size(), std::size_t{2});
    QTest::mouseDClick(form_->LCleanCookiesNow, Qt::LeftButton);
    // Only growth is checked after a double click, not an exact count.
    QVERIFY(messages_.size() > 2);
}

void MainFormPagesTest::editAmountTakesDigitsOnly_data() {
    QTest::addColumn<QChar>("character");
    QTest::addColumn<bool>("accepted");
    // Only ASCII 0 to 9 and backspace (code 8) are accepted. Arabic-Indic and fullwidth digits are
    // Unicode digits, yet they must still be refused.
    QTest::newRow("0") << QChar('0') << true;
    QTest::newRow("9") << QChar('9') << true;
    QTest::newRow("backspace") << QChar(8) << true;
    QTest::newRow("letter") << QChar('a') << false;
    QTest::newRow("point") << QChar('.') << false;
    QTest::newRow("minus") << QChar('-') << false;
    QTest::newRow("space") << QChar(' ') << false;
    QTest::newRow("arabic-indic three") << QChar(0x0663) << false;
    QTest::newRow("fullwidth one") << QChar(0xFF11) << false;
}

void MainFormPagesTest::editAmountTakesDigitsOnly() {
    QFETCH(QChar, character);
    QFETCH(bool, accepted);
    QCOMPARE(TMainForm::EditAmountAccepts(character), accepted);
}

void MainFormPagesTest::editAmountRefusesLettersTypedOrPasted() {
    QLineEdit* amount = form_->EditAmount;
    // Letters typed one by one are dropped and digits kept: "a1b2" leaves "12".
    QTest::keyClicks(amount, "a1b2");
    QCOMPARE(amount->text(), QStringLiteral("12"));
    QTest::keyClick(amount, Qt::Key_Backspace);
    QCOMPARE(amount->text(), QStringLiteral("1"));
    // An inserted text is taken or refused as a whole: "5x" adds nothing, "50" is appended in
    // full.
    amount->insert(QStringLiteral("5x"));  // what a paste does
    QCOMPARE(amount->text(), QStringLiteral("1"));
    amount->insert(QStringLiteral("50"));
    QCOMPARE(amount->text(), QStringLiteral("150"));
}

void MainFormPagesTest::donationAddress() {
    const std::string expected =
        "https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&business=donate%40tarvik-project%2eorg"
        "&item_name=The%20Tarvik%20Project&item_number=Tarvik&no_shipping=1&no_note=1&tax=0"
        "&bn=PP%2dDonationsBF&charset=UTF%2d8&amount=%2e00&currency_code=EUR";
    // With an empty amount field the address ends with an amount of %2e00 and the currency EUR.
    QCOMPARE(form_->DonationAddress(), expected);

    QTest::keyClicks(form_->EditAmount, "25");
    form_->SelectCurr->setCurrentIndex(1);
    const std::string withAmount = form_->DonationAddress();
    // The typed digits go before %2e00, and the currency follows the selected entry: index 1 gives
    // USD.
    QVERIFY(withAmount.find("&amount=25%2e00&currency_code=USD") != std::string::npos);

    form_->show();
    form_->PageControl1->setCurrentWidget(form_->TSHelp);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    // Button3 on the Help page opens exactly the address DonationAddress builds at that moment.
    QCOMPARE(urls_, std::vector<std::string>{withAmount});
}

void MainFormPagesTest::noticeLabelStaysBoldAfterHover() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    TLinkLabel* notice = form_->Label3;
    QVERIFY(!notice->font().bold());
    QTest::mouseMove(notice, OnText(notice));
    // Hover is handled through events, so QTRY waits for the underline. The label, not bold
    // before, stays bold from the first hover on.
    QTRY_VERIFY(notice->font().underline());
    QVERIFY(notice->font().bold());
    QTest::mouseMove(form_->LPeopleFree);
    // Moving to another label removes the underline but not the bold.
    QTRY_VERIFY(!notice->font().underline());
    QVERIFY(notice->font().bold());
}

void MainFormPagesTest::customCookiesAlwaysBackToGrayed() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    TSRCheckBox* custom = form_->CBCustomCookies;
    QSignalSpy changes(custom, &QCheckBox::stateChanged);
    for (int click = 0; click < 3; ++click) {
        // x = 6 clicks near the left edge of the box, on its indicator.
        QTest::mouseClick(custom, Qt::LeftButton, {}, QPoint(6, custom->height() / 2));
        QCOMPARE(custom->checkState(), Qt::PartiallyChecked);
    }
    // Each click: away from grayed, and back once.
    QCOMPARE(changes.count(), 6);
}

void MainFormPagesTest::radioPair() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    TSRCheckBox* all = form_->RBAllCookies;
    TSRCheckBox* only = form_->RBOnlyDelete;
    // The pair acts like radio buttons for the user: a click checks the clicked box and unchecks
    // the other, and clicking the checked one keeps it checked.
    const auto click = [](TSRCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    };
    const auto states = [&] { return std::pair{all->isChecked(), only->isChecked()}; };

    click(only);
    QCOMPARE(states(), std::pair(false, true));
    click(only);  // the checked one stays checked
    QCOMPARE(states(), std::pair(false, true));
    click(all);
    QCOMPARE(states(), std::pair(true, false));

    all->setChecked(false);  // unchecking from the program leaves the other alone
    QCOMPARE(states(), std::pair(false, false));
    only->setChecked(true);
    QCOMPARE(states(), std::pair(false, true));
    all->setChecked(true);  // checking from the program unchecks the other
    QCOMPARE(states(), std::pair(true, false));
}

void MainFormPagesTest::changeSignalOnlyOnRealChanges() {
    TSRCheckBox* box = form_->CBMarketingCookies;
    QSignalSpy changes(box, &QCheckBox::stateChanged);
    // The box is already checked, so setting Checked again in either way emits nothing.
    box->setChecked(true);
    box->setCheckState(Qt::Checked);
    QCOMPARE(changes.count(), 0);
    box->setChecked(false);
    QCOMPARE(changes.count(), 1);
    // click() toggles the box back to checked, which emits once more.
    box->click();
    QCOMPARE(changes.count(), 2);

    TSRCheckBox* custom = form_->CBCustomCookies;
    QSignalSpy grayed(custom, &QCheckBox::stateChanged);
    // The box is already grayed, so setting PartiallyChecked again emits nothing.
    custom->setCheckState(Qt::PartiallyChecked);
    QCOMPARE(grayed.count(), 0);

    // The autostart box's handler writes the autostart entry: setting its state again runs
    // nothing, so no entry appears.
    form_->CBAutoStart->setChecked(true);
    // This path is under the XDG_CONFIG_HOME that init set.
    QVERIFY(!tarvik::test::Exists(dir_->file("config/autostart/TheTarvikProject.desktop")));
}

void MainFormPagesTest::languageSwitchByTheUser() {
    TMainForm& f = *form_;
    f.show();
    f.PageControl1->setCurrentWidget(f.TSSettings);
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    {
        // Index 1 is English (Up reaches Deutsch at 0). The box is set with signals blocked, and
        // LVersion gets a marker text to show that retranslation leaves it alone.
        const QSignalBlocker quiet(f.CBLanguage);
        f.CBLanguage->setCurrentIndex(1);
    }
    f.LVersion->setText(QStringLiteral("7.3"));
    QLabel* heading = FindLabel(f.TSSettings, QStringLiteral("Tarvik Settings"));
    QVERIFY(heading != nullptr);

    // Setting the index from the program switches nothing.
    f.CBLanguage->setCurrentIndex(0);
    QCOMPARE(CurrentLanguage(), std::string("en"));
    f.CBLanguage->setCurrentIndex(1);

    f.CBLanguage->setFocus();
    QTest::keyClick(f.CBLanguage, Qt::Key_Up);  // "Deutsch", as the user picks it
    QCOMPARE(CurrentLanguage(), std::string("de"));
    QCOMPARE(f.CBLanguage->currentIndex(), 0);
    QCOMPARE(heading->text(), QString::fromStdString(Translate("Tarvik Settings")));
    // Guards against a German translation that falls back to the English text, which would make
    // the previous check pass trivially.
    QVERIFY(heading->text() != QStringLiteral("Tarvik Settings"));
    QCOMPARE(f.LVersion->text(), QStringLiteral("7.3"));

    QTest::keyClick(f.CBLanguage, Qt::Key_Down);  // "English"
    QCOMPARE(CurrentLanguage(), std::string("en"));
    QCOMPARE(f.CBLanguage->currentIndex(), 1);
    QCOMPARE(heading->text(), QStringLiteral("Tarvik Settings"));
    QCOMPARE(f.LVersion->text(), QStringLiteral("7.3"));
}

void MainFormPagesTest::textsFitInEveryLanguage_data() {
    QTest::addColumn<QString>("language");
    for (const char* code : {"en", "de", "es"}) {
        QTest::newRow(code) << code;
    }
}

// Every text is whole on screen: no label or check box cuts its text, nothing runs off its page
// or the window, and no two texts of a page cover each other.
void MainFormPagesTest::textsFitInEveryLanguage() {
    QFETCH(QString, language);
    TMainForm& f = *form_;
    // The language is selected and the form retranslated before it is shown, so the layouts are
    // computed for the translated texts.
    SelectLanguage(language.toStdString());
    RetranslateComponent(&f);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    for (int page = 0; page < f.PageControl1->count(); ++page) {
        f.PageControl1->setCurrentIndex(page);
        QWidget* sheet = f.PageControl1->currentWidget();
        QApplication::processEvents();  // the text columns' layouts

        std::vector<std::pair<QWidget*, QRect>> texts;
        // Checks one text widget against its page: it lies inside the page, its text is not cut,
        // and its used part overlaps no earlier text. A failure message names the widget's class
        // and text.
        const auto check = [&](QWidget* widget, QWidget* area) {
            const QString name =
                widget->metaObject()->className() + QStringLiteral(" ") +
                (qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                               : qobject_cast<QAbstractButton*>(widget)->text());
            // The widget's rectangle in page coordinates, so it works for widgets nested inside
            // containers.
            const QRect place(widget->mapTo(area, QPoint(0, 0)), widget->size());
            QVERIFY2(area->rect().contains(place), qPrintable(name));
            auto* label = qobject_cast<QLabel*>(widget);
            // A word-wrapped label needs, for its current width, no more height than it has.
            if (label != nullptr && label->wordWrap()) {
                QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                         qPrintable(name));
            } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
                // A push button's size hint has a minimum width of the style's own.
                const int text = push->fontMetrics().horizontalAdvance(push->text());
                // The text's own width plus 8 pixels must fit, rather than the size hint, which
                // can be wider.
                QVERIFY2(text + 8 <= push->width(), qPrintable(name));
            } else {
                // Any other widget must be at least as wide as its size hint.
                QVERIFY2(widget->sizeHint().width() <= widget->width(), qPrintable(name));
            }
            // The part of the widget its text takes.
            QRect used = place;
            // A left-aligned single-line label or a check box only uses its hint width from the
            // left. Empty space to its right then does not count as covering a neighbour.
            if (label != nullptr && !label->wordWrap() && (label->alignment() & Qt::AlignLeft)) {
                used.setWidth(label->sizeHint().width());
            }
            if (auto* box = qobject_cast<QCheckBox*>(widget)) {
                used.setWidth(box->sizeHint().width());
            }
            // Each text is compared with every earlier one, so 4 texts on a page make 6 pair
            // checks.
            for (const auto& [other, otherUsed] : texts) {
                QVERIFY2(!used.intersects(otherUsed), qPrintable(name + QStringLiteral(" covers ") +
                                                                 other->metaObject()->className()));
            }
            texts.emplace_back(widget, used);
        };
        // The search is recursive. Labels with empty text (picture-only labels) are skipped, while
        // every button counts even without text.
        for (QWidget* widget : sheet->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(widget);
            const bool isText = (label != nullptr && !label->text().isEmpty()) ||
                                qobject_cast<QAbstractButton*>(widget) != nullptr;
            // These three captions lie over their picture buttons, so they would always meet the
            // picture; they get the separate check below.
            const bool overPicture = widget == f.LCleanCookiesNow || widget == f.LPreviewCookies ||
                                     widget == f.LEditWhitelist;
            if (isText && !overPicture && widget->isVisible()) {
                check(widget, sheet);
            }
        }
        // The captions of the picture buttons are checked against their picture alone.
        for (TLinkLabel* caption : {f.LCleanCookiesNow, f.LPreviewCookies, f.LEditWhitelist}) {
            // A caption is checked only on the page that holds it, and only for height.
            if (caption->parentWidget() == sheet) {
                QVERIFY2(caption->heightForWidth(caption->width()) <= caption->height(),
                         qPrintable(caption->text()));
            }
        }
    }
    // The footer labels are outside the pages and are checked once, for single-line width. The
    // static_cast lets the initializer list deduce QLabel*.
    for (QLabel* footer : {static_cast<QLabel*>(f.Label3), f.LPeopleFree, f.LVersion}) {
        QVERIFY2(footer->sizeHint().width() <= footer->width(), qPrintable(footer->text()));
    }
}

// QTEST_MAIN supplies main, which creates the QApplication and runs every slot. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(MainFormPagesTest)
#include "MainFormPagesTest.moc"
