// Program entry of the window program.
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "CookieListAddPatternForm.h"
#include "CookieListForm.h"
#include "DataFolder.h"
#include "MOTDForm.h"
#include "MainForm.h"
#include "RegistryStore.h"
#include "ToDeleteForm.h"

namespace {

constexpr const char* kApplicationTitle = "The Tarvik Project";

void ShowMessageBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text) {
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // texts may come from the network
    box.exec();
}

#ifndef _WIN32
// The write end of the pipe that turns SIGTERM and SIGINT into an event of the message loop. A
// signal handler can reach nothing else; it is set once before the handlers are installed.
int signalPipeWrite = -1;

extern "C" void OnEndSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipeWrite, &byte, 1);
    errno = savedErrno;
}

// SIGTERM and SIGINT end the program like "Exit": the settings are written on the way out.
std::unique_ptr<QSocketNotifier> CatchEndSignals(tarvik::TMainForm& mainForm) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    signalPipeWrite = fds[1];
    auto notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &mainForm,
                     [readFd = fds[0], &mainForm] {
                         char buffer[16];
                         while (::read(readFd, buffer, sizeof buffer) > 0) {
                         }
                         mainForm.Exit1Click();
                     });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return notifier;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(kApplicationTitle);
    // Closing a secondary window while the main window is in the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    if (!tarvik::SetUpDataFolder([](const std::string& caption, const std::string& text) {
            ShowMessageBox(QMessageBox::Critical, caption, text);
        })) {
        return 1;
    }

    const bool startInTray = argc > 1 && std::strcmp(argv[1], "/tray") == 0;

    tarvik::MainFormServices services;
    services.registry = tarvik::OpenUserRegistry();
    services.startedInTray = startInTray;
    services.openUrl = [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    services.showMessage = [](const std::string& icon, const std::string& caption,
                              const std::string& text) {
        ShowMessageBox(icon == "error" ? QMessageBox::Critical : QMessageBox::Information, caption,
                       text);
    };
    services.showModal = [](QDialog* window) { window->exec(); };
    // exit, not quit: quit asks every window to close, and the main window only hides. Queued,
    // so that a request made before the main loop runs is not lost.
    services.quit = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };

    // Created in this order and destroyed in reverse, the main window last.
    auto mainForm = std::make_unique<tarvik::TMainForm>(services);
    auto motd = std::make_unique<tarvik::TMOTD>();
    auto preview = std::make_unique<tarvik::TToDeleteFrm>();
    auto lists = std::make_unique<tarvik::TCookieListFrm>();
    auto patternDialog = std::make_unique<tarvik::TCookieListAddPatternFrm>();
    mainForm->SetSecondaryWindows(motd.get(), preview.get(), lists.get());
    lists->SetPatternDialog(patternDialog.get());
    // The pictures are registered once the main window has loaded its first one.
    QApplication::setWindowIcon(QIcon(":/images/tarvik.png"));

    // The session manager asks before the log-on ends: from then on closing ends the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, mainForm.get(),
                     [form = mainForm.get()](QSessionManager&) { form->FShuttingDown = true; });
#ifndef _WIN32
    const auto endSignals = CatchEndSignals(*mainForm);
#endif

    if (!startInTray) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            mainForm->move(screen->availableGeometry().center() - mainForm->rect().center());
        }
        mainForm->show();
    } else if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a notification area the program must stay reachable.
        mainForm->showMinimized();
    }
    return QApplication::exec();
}
