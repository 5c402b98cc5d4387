#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "BaseFuncs.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace tarvik {

class RegistryStore;
class TMOTD;
class TToDeleteFrm;
class TCookieListFrm;
class THighlightImage;
class TLinkLabel;
class TSRCheckBox;

// What the main window needs from the program, so that tests can stand in for the desktop.
struct MainFormServices {
    std::shared_ptr<RegistryStore> registry;  // HKEY_CURRENT_USER
    bool startedInTray = false;               // "/tray"
    // Opens a link (the web site, mailto:, the donation address).
    std::function<void(const std::string& url)> openUrl;
    // Shows a modal message box: icon is one of "information", "error".
    std::function<void(const std::string& icon, const std::string& caption,
                       const std::string& text)>
        showMessage;
    // Shows a secondary window modally and returns when it is closed.
    std::function<void(QDialog* window)> showModal;
    // Ends the program in the orderly way of "Exit".
    std::function<void()> quit;
};

// The main window: header with logo, version and six tab images, six pages, footer.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate (translation, settings read, status thread, start-up
    // sweep, tray icon).
    explicit TMainForm(MainFormServices services, QWidget* parent = nullptr);
    ~TMainForm() override;  // FormDestroy: tray icon removed, settings written

    // The secondary windows, created after the main window. Status hand-overs wait until this
    // has been called.
    void SetSecondaryWindows(TMOTD* motd, TToDeleteFrm* preview, TCookieListFrm* lists);

    // ---- fields ----
    bool FShuttingDown = false;
    std::string FStartName;
    std::string FStartAddress;
    std::string FStartRecipients;

    // ---- header and footer ----
    QLabel* IBackground = nullptr;
    QLabel* Image6 = nullptr;
    THighlightImage* ITarvik = nullptr;
    QLabel* LVersion = nullptr;
    THighlightImage* ITCookies = nullptr;
    THighlightImage* ITFriends = nullptr;
    THighlightImage* ITSettings = nullptr;
    THighlightImage* ITLists = nullptr;
    THighlightImage* ITAbout = nullptr;
    THighlightImage* ITHelp = nullptr;
    TLinkLabel* Label3 = nullptr;  // the notice label at the bottom left
    QLabel* LPeopleFree = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QWidget* TBStart = nullptr;
    QWidget* TSFriends = nullptr;
    QWidget* TSSettings = nullptr;
    QWidget* TSLists = nullptr;
    QWidget* TSAbout = nullptr;
    QWidget* TSHelp = nullptr;

    // ---- Start page ----
    TSRCheckBox* RBAllCookies = nullptr;
    TSRCheckBox* RBOnlyDelete = nullptr;
    TSRCheckBox* CBMarketingCookies = nullptr;
    TSRCheckBox* CBRegistryCookies = nullptr;
    TSRCheckBox* CBCustomCookies = nullptr;
    THighlightImage* IBCleanCookiesNow = nullptr;
    TLinkLabel* LCleanCookiesNow = nullptr;
    THighlightImage* IBPreviewCookies = nullptr;
    TLinkLabel* LPreviewCookies = nullptr;

    // ---- Free the World page ----
    QLineEdit* EMyName = nullptr;
    QLineEdit* EMyAddress = nullptr;
    QPlainTextEdit* MRecipients = nullptr;
    QPushButton* Button2 = nullptr;

    // ---- Settings page ----
    TSRCheckBox* CBAutomaticallyDelete = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLabel* LMinutes = nullptr;
    TSRCheckBox* CBDisableMOTD = nullptr;
    TSRCheckBox* CBDisableUpdates = nullptr;
    TSRCheckBox* CBAutoStart = nullptr;
    QComboBox* CBLanguage = nullptr;

    // ---- Cookie lists page ----
    THighlightImage* IBEditWhitelist = nullptr;
    TLinkLabel* LEditWhitelist = nullptr;

    // ---- About page ----
    TLinkLabel* LTellYourFriends = nullptr;
    TLinkLabel* LFeedback = nullptr;
    TLinkLabel* LHelpUsGrow = nullptr;
    TLinkLabel* Label15 = nullptr;

    // ---- Help page ----
    TLinkLabel* Label34 = nullptr;
    QLineEdit* EditAmount = nullptr;
    QLineEdit* EditCents = nullptr;  // the read-only ".00"
    QComboBox* SelectCurr = nullptr;
    QPushButton* Button3 = nullptr;

    // ---- tray and timer ----
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* TNAPopup = nullptr;
    QAction* MCleanNow = nullptr;
    QAction* Settings1 = nullptr;
    QAction* Exit1 = nullptr;
    QTimer* CleanTimer = nullptr;

    // The donation address for the amount and currency shown.
    std::string DonationAddress() const;
    // Decides whether a typed character is let into EditAmount (digits and backspace).
    static bool EditAmountAccepts(QChar character);

public slots:
    // ---- page switching, hover and links ----
    void HandleTabSwitch(THighlightImage* sender);
    void PageControl1Change();
    void TabMouseEnter(THighlightImage* sender);
    void TabMouseLeave(THighlightImage* sender);
    void ITarvikClick();
    void LFeedbackClick();
    void Label15Click();
    void LTellYourFriendsClick();
    void LHelpUsGrowClick();
    void Button3Click();
    void CBLanguageChange(int index);

    // ---- commands ----
    void BCleanCookiesNowClick();
    void LPreviewCookiesClick();
    void LEditWhitelistClick();
    void Button2Click();
    void CleanTimerTimer();
    void Settings1Click();
    void Exit1Click();
    void CBAutoStartChange();
    void CBDisableUpdatesChange();
    void CBCustomCookiesChange();

    // The status thread's hand-over: checks the reply and shows what it carries.
    void StartUpdate(const std::string& reply);

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery: close hides

private:
    // ---- built by the page code (MainForm.cpp, MainFormPages.cpp) ----
    void BuildWindow();
    void LoadTabPicture(THighlightImage* image, bool active);

    // page code
    void ConnectHandlers();
    void OpenLink(const std::string& url);
    void Label3Click();
    void Label3MouseMove(TLinkLabel* sender);
    void Label3MouseLeave(TLinkLabel* sender);

    // ---- the lifetime code (MainFormLifetime.cpp, MainFormSettings.cpp) ----
    void FormCreate();
    void FormDestroy();
    void ReadSettings();   // the start-up read
    void WriteSettings();  // the exit write
    void AddTrayIcon();
    void RemoveTrayIcon();
    void RunSweepAndCount(bool showResult);

    MainFormServices services_;
    TMOTD* motd_ = nullptr;
    TToDeleteFrm* preview_ = nullptr;
    TCookieListFrm* lists_ = nullptr;
    bool secondaryWindowsReady_ = false;
    std::string pendingReply_;
    bool replyPending_ = false;

    // lifetime code
    struct StatusHandOver;
    // Runs a command; an error shows the standard error box and the program goes on.
    void RunCommand(const std::function<void()>& body);
    void ShowStandardError(const std::string& message);
    void StartStatusThread();
    // A server list that cannot be stored: the box, then the orderly end.
    void EndAfterWriteFailure(const std::string& caption, const std::string& text);
    void ShowFromTray();
    std::shared_ptr<StatusHandOver> handOver_;
    std::string pendingFailureCaption_;
    std::string pendingFailureText_;
    bool failurePending_ = false;
    bool cleanTimerOn_ = false;  // switched on at start, also with an interval of 0 (never fires)
};

// Loads a built-in picture (names without regard to case: "cookies", "cookiesover", ...)
// into an image label, decoded from JPEG. Throws std::runtime_error for an unknown name.
void LoadJpegResource(const std::string& name, QLabel* picture);

}  // namespace tarvik
