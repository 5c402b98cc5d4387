// The main window's lifetime: creation and destruction, tray icon and menu, closing, the clean
// commands and timer, the status hand-over and the invitation.
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>

#include <cstdio>
#include <exception>
#include <future>
#include <mutex>
#include <utility>

#include "Configuration.h"
#include "CookieCleaning.h"
#include "CookieListForm.h"
#include "DataFolder.h"
#include "HighlightImage.h"
#include "Http.h"
#include "Invitation.h"
#include "Languages.h"
#include "ListFiles.h"
#include "MOTDForm.h"
#include "MainForm.h"
#include "RegistryStore.h"
#include "SRCheckBox.h"
#include "Settings.h"
#include "StatusUpdate.h"
#include "ToDeleteForm.h"
#include "Translation.h"
#include "WindowTranslation.h"

namespace tarvik {

namespace {

constexpr const char* kApplicationTitle = "The Tarvik Project";

// Shows the tooltip of a tab image as soon as the mouse enters it; Qt has no per-program
// tooltip delay.
class InstantToolTip : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && !widget->toolTip().isEmpty()) {
                const auto* enter = static_cast<QEnterEvent*>(event);
                QToolTip::showText(enter->globalPosition().toPoint(), widget->toolTip(), widget);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The program's icon; a plain disc where the picture is missing, so that the tray always has
// something to show.
QIcon TrayIconPicture() {
    for (const char* name : {":/images/tarvik-32.png", ":/images/tarvik.png"}) {
        QIcon icon(name);
        if (!icon.availableSizes().isEmpty()) {
            return icon;
        }
    }
    QPixmap disc(32, 32);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(200, 120, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    painter.end();
    return QIcon(disc);
}

// The memo's text with its lines separated by CR LF.
std::string MemoText(const QPlainTextEdit* memo) {
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    return lines.join(QStringLiteral("\r\n")).toStdString();
}

std::string ReplaceFirst(std::string text, const std::string& placeholder,
                         const std::string& value) {
    if (const auto at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

}  // namespace

// What the status thread reaches the window through. The window clears `form` when it goes; the
// thread only posts to the window while holding the lock, so it never touches a window that is
// gone, and a posted call that never runs releases the waiting thread when it is dropped.
struct TMainForm::StatusHandOver {
    std::mutex mutex;
    TMainForm* form = nullptr;

    // Runs `call` on the window's thread and waits for it; does nothing once the window is gone.
    void RunOnWindow(std::function<void(TMainForm&)> call) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (form == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                form,
                [target = form, call = std::move(call), done = std::move(done)] {
                    call(*target);
                    done->set_value();
                },
                Qt::QueuedConnection);
        }
        // A call dropped unrun breaks the promise, which also ends the wait.
        finished.wait();
    }
};

void TMainForm::RunCommand(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        ShowStandardError(error.what());
    } catch (...) {
        ShowStandardError("Unknown error");
    }
}

void TMainForm::ShowStandardError(const std::string& message) {
    try {
        services_.showMessage("error", kApplicationTitle, message);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", message.c_str(), error.what());
    }
}

void TMainForm::FormCreate() {
    // The tray menu belongs to the window, so that its translation reaches the menu as well.
    if (TNAPopup == nullptr) {
        TNAPopup = new QMenu(this);
        TNAPopup->setObjectName("TNAPopup");
        MCleanNow = TNAPopup->addAction("Clean now");
        MCleanNow->setObjectName("MCleanNow");
        Settings1 = TNAPopup->addAction("Settings");
        Settings1->setObjectName("Settings1");
        TNAPopup->addSeparator()->setObjectName("N1");
        Exit1 = TNAPopup->addAction("Exit");
        Exit1->setObjectName("Exit1");
        connect(MCleanNow, &QAction::triggered, this, &TMainForm::BCleanCookiesNowClick);
        connect(Settings1, &QAction::triggered, this, &TMainForm::Settings1Click);
        connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    }
    if (CleanTimer == nullptr) {
        CleanTimer = new QTimer(this);
        CleanTimer->setObjectName("CleanTimer");
        CleanTimer->setInterval(1000);
        connect(CleanTimer, &QTimer::timeout, this, &TMainForm::CleanTimerTimer);
    }

    // The tab images' tooltips appear at once.
    auto* instantToolTip = new InstantToolTip(this);
    for (QWidget* tab : std::initializer_list<QWidget*>{ITCookies, ITFriends, ITSettings, ITLists,
                                                        ITAbout, ITHelp}) {
        if (tab != nullptr) {
            tab->installEventFilter(instantToolTip);
        }
    }

    // The stored language, where there is a usable one; before anything is translated.
    RegistryStore& registry = *services_.registry;
    try {
        SelectLanguage(
            LanguageIdToCode(ParseInteger(ReadTextValue(registry, kProgramKey, "Language"))));
    } catch (const std::exception&) {
        // the environment's language stays
    }

    TranslateComponent(this);
    FShuttingDown = false;
    // The invitation's placeholders as translated; the invitation refuses them.
    FStartName = EMyName->text().toStdString();
    FStartAddress = EMyAddress->text().toStdString();
    FStartRecipients = MemoText(MRecipients);

    // Qt paints double-buffered anyway.
    PageControl1->setCurrentIndex(0);
    LVersion->setText(QString::fromStdString(VersionLabelText()));
    CleanTimer->stop();
    cleanTimerOn_ = false;

    ReadSettings();

    // Each of these runs even after an error in an earlier one, so that the icon always appears:
    // without it a window hidden to the tray could not be reached again.
    RunCommand([this] {
        if (CBDisableUpdates->isChecked()) {
            LPeopleFree->setText(
                QString::fromStdString(Translate("You disabled automatic Updates")));
        } else {
            StartStatusThread();
        }
    });
    RunCommand([this] { RunSweepAndCount(false); });
    RunCommand([this] { AddTrayIcon(); });
    RunCommand([this] { LoadJpegResource("cookiesover", ITCookies); });
}

void TMainForm::StartStatusThread() {
    handOver_ = std::make_shared<StatusHandOver>();
    handOver_->form = this;

    StatusEnvironment environment;
    environment.registry = services_.registry;
    environment.projectServer = ProjectServer(*services_.registry);
    environment.dataFolder = DataFolder();
    environment.languageCode = Translate("lang");
    environment.httpWaitMilliseconds = kHttpWaitMilliseconds;
    // Runs on the status thread: the box and the end of the program belong to the window's
    // thread. When it returns, WriteTextFile throws and the status thread ends.
    environment.onWriteFailure = [handOver = handOver_](const std::string& caption,
                                                        const std::string& text) {
        handOver->RunOnWindow(
            [caption, text](TMainForm& form) { form.EndAfterWriteFailure(caption, text); });
    };
    TGetUpdateThread::Start(
        std::move(environment), [handOver = handOver_](const std::string& reply) {
            handOver->RunOnWindow([reply](TMainForm& form) { form.StartUpdate(reply); });
        });
}

void TMainForm::EndAfterWriteFailure(const std::string& caption, const std::string& text) {
    if (!secondaryWindowsReady_) {
        // Not before the program's windows and its message loop exist: an end asked for
        // earlier would be lost.
        pendingFailureCaption_ = caption;
        pendingFailureText_ = text;
        failurePending_ = true;
        return;
    }
    RunCommand([&] { services_.showMessage("error", caption, text); });
    services_.quit();
}

void TMainForm::FormDestroy() {
    if (handOver_ != nullptr) {
        const std::lock_guard<std::mutex> lock(handOver_->mutex);
        handOver_->form = nullptr;
    }
    // The secondary windows are gone by now, and an error box below runs an event loop: nothing
    // queued for this window and no tick may run any more.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    secondaryWindowsReady_ = false;
    motd_ = nullptr;
    preview_ = nullptr;
    lists_ = nullptr;
    CleanTimer->stop();
    RemoveTrayIcon();
    RunCommand([this] { WriteSettings(); });
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::SetSecondaryWindows(TMOTD* motd, TToDeleteFrm* preview, TCookieListFrm* lists) {
    motd_ = motd;
    preview_ = preview;
    lists_ = lists;
    secondaryWindowsReady_ = true;
    // What arrived before now runs from the message loop, when every window exists.
    if (failurePending_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                failurePending_ = false;
                EndAfterWriteFailure(pendingFailureCaption_, pendingFailureText_);
            },
            Qt::QueuedConnection);
    }
    if (replyPending_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                replyPending_ = false;
                StartUpdate(std::exchange(pendingReply_, {}));
            },
            Qt::QueuedConnection);
    }
}

void TMainForm::StartUpdate(const std::string& reply) {
    if (!secondaryWindowsReady_) {
        pendingReply_ = reply;
        replyPending_ = true;
        return;
    }
    try {
        const StatusView view =
            EvaluateStatusReply(reply, LVersion->text().toStdString(), CBDisableMOTD->isChecked(),
                                StatusReplySalt(*services_.registry));
        if (view.dataCorruption) {
            services_.showMessage("error", kDataCorruptionCaption, kDataCorruptionText);
            services_.quit();
            return;
        }
        LPeopleFree->setText(QString::fromStdString(view.counterText));
        if (view.message) {
            motd_->SetText(*view.message);
            services_.showModal(motd_);
        }
    } catch (const std::exception&) {
        // A hand-over that fails reads like one without a reply.
        LPeopleFree->setText(QString::fromStdString(Translate("(no internet connection)")));
    }
}

void TMainForm::RunSweepAndCount(bool showResult) {
    const int count = DeleteCookies(CBMarketingCookies->isChecked(), CBRegistryCookies->isChecked(),
                                    RBAllCookies->isChecked());
    AddToCookieCount(*services_.registry, count);
    if (showResult) {
        services_.showMessage("information", Translate("Live free and prosper"),
                              ReplaceFirst(Translate("%d Cookies cleaned! You are now free again!"),
                                           "%d", std::to_string(count)));
    }
}

void TMainForm::BCleanCookiesNowClick() {
    RunCommand([this] { RunSweepAndCount(true); });
}

void TMainForm::CleanTimerTimer() {
    RunCommand([this] { RunSweepAndCount(false); });
}

void TMainForm::LPreviewCookiesClick() {
    RunCommand([this] {
        const TStringList records =
            PreviewCookies(CBMarketingCookies->isChecked(), CBRegistryCookies->isChecked(),
                           RBAllCookies->isChecked());
        if (records.empty()) {
            services_.showMessage("information", Translate("Already free"),
                                  Translate("No cookies found - what a pleasant surprise!"));
            return;
        }
        if (preview_ != nullptr) {
            preview_->ShowRecords(records);
            services_.showModal(preview_);
        }
    });
}

void TMainForm::LEditWhitelistClick() {
    RunCommand([this] {
        if (lists_ != nullptr) {
            lists_->RefreshPatternList();
            services_.showModal(lists_);
        }
    });
}

void TMainForm::Button2Click() {
    RunCommand([this] {
        const std::string name = EMyName->text().toStdString();
        const std::string address = EMyAddress->text().toStdString();
        const std::string recipients = MemoText(MRecipients);
        if (name == FStartName || address == FStartAddress || recipients == FStartRecipients) {
            services_.showMessage("error", Translate("Error"),
                                  Translate("You have to enter your own data!"));
            return;
        }
        if (motd_ == nullptr) {
            return;
        }
        motd_->setWindowTitle(QStringLiteral("Tarvik: E-Mail"));
        const std::string body = InvitationBody(name, address, recipients, Translate("lang"));
        // On this thread by design: the window waits for the server's answer.
        motd_->SetText(HttpPostText(ProjectServer(*services_.registry) + "/save.php", body));
        services_.showModal(motd_);
    });
}

void TMainForm::Settings1Click() {
    PageControl1->setCurrentIndex(2);
    ShowFromTray();
}

void TMainForm::Exit1Click() {
    services_.quit();
}

void TMainForm::ShowFromTray() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FShuttingDown) {
        // The session ends: closing the main window ends the program.
        event->accept();
        services_.quit();
        return;
    }
    event->ignore();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        // Without a notification area a hidden window could not be reached again.
        showMinimized();
    }
}

void TMainForm::AddTrayIcon() {
    if (TrayIcon != nullptr) {
        return;
    }
    TrayIcon = new QSystemTrayIcon(TrayIconPicture(), this);
    TrayIcon->setToolTip(kApplicationTitle);
    TrayIcon->setContextMenu(TNAPopup);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    ShowFromTray();
                    raise();
                    activateWindow();
                }
            });
    TrayIcon->show();
}

void TMainForm::RemoveTrayIcon() {
    if (TrayIcon == nullptr) {
        return;
    }
    TrayIcon->hide();
    delete TrayIcon;
    TrayIcon = nullptr;
}

}  // namespace tarvik
