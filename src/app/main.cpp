// Main: the start-up of ZEFT. It sets the run state, keeps to one instance per user, answers the
// help and version switches, loads the BBS's system paths, and then either runs one quiet update
// or hands over to the main window.
//
// Exit statuses: 0 normal end, second instance of the window, help, version; 1 a quiet update
// left a feed not rebuilt; 2 SYSPATHS.CFG missing; 3 no display for the window; 4 the program
// could not start (ZEFT_CODEPAGE names no usable code page, or an unexpected failure during
// start-up); 5 a quiet update did not run: another update holds the BBS, or another instance
// runs.

#include <QApplication>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/AppLook.h"
#include "app/CommandLine.h"
#include "app/Display.h"
#include "app/MainWindow.h"
#include "app/MessageBoxAdapter.h"
#include "app/SingleInstance.h"
#include "bbs/SysPaths.h"
#include "common/CodePage.h"
#include "common/EventLoop.h"
#include "common/Failure.h"
#include "common/FileUtils.h"
#include "common/RunState.h"
#include "feedlist/WindowFonts.h"
#include "update/UpdateDriver.h"
#include "update/UpdateView.h"

namespace {

using namespace zeft;

enum ExitStatus {
    kExitNormal = 0,
    kExitFeedNotRebuilt = 1,
    kExitNoSysPaths = 2,
    kExitNoDisplay = 3,
    kExitCannotStart = 4,
    kExitNotRun = 5,
};

void printLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// An information box, or its text on standard output when there is no display to show it on.
void showOrPrint(bool gui, const QString& text, const QString& caption, MessageIcon icon) {
    if (gui)
        showMessageBox(text, caption, icon);
    else
        printLine(stdout, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// `gui`: this run has a QApplication; `visible`: someone can see and answer its boxes.
int runStartup(bool gui, bool visible, const StartupSwitches& switches) {
    // A second instance looks at no switch: it brings the first one to the front and ends.
    SingleInstanceGuard guard;
    if (!guard.acquire()) {
        if (switches.quiet && !switches.help && !switches.version) {
            // A scheduler must not take this for an update that found nothing to do. The log
            // line goes only into a BBS main directory, the one place ZEFT writes it.
            if (FileExists(QString::fromLatin1(kSysPathsFile), false))
                logFailure(QStringLiteral("Main"), QString::fromLatin1(kUnitZeft),
                           QStringLiteral("Another instance of ZEFT runs; nothing was imported."));
            return kExitNotRun;
        }
        guard.sendActivate();
        return kExitNormal;
    }
    std::unique_ptr<MainWindow> window;
    guard.listen();
    QObject::connect(&guard, &SingleInstanceGuard::activateRequested, [&window] {
        // A quiet run has no window to show.
        if (window && !runState().isQuiet)
            window->activateFromOtherInstance();
    });

    if (switches.help) {
        showOrPrint(gui, usageText(), QString::fromLatin1(kUsageCaption), MessageIcon::Information);
        return kExitNormal;
    }
    if (switches.version) {
        showOrPrint(gui, runState().appVersion, QString::fromLatin1(kAppTitle), MessageIcon::None);
        return kExitNormal;
    }

    QString codePageError;
    if (!initCodePage(&codePageError)) {
        printLine(stderr, codePageError);
        if (gui && visible)
            showMessageBox(codePageError, QString::fromLatin1(kAppTitle), MessageIcon::None);
        return kExitCannotStart;
    }

    if (!switches.quiet) {
        if (!gui) {
            printLine(stderr, QStringLiteral("zeft: no display for the window; run \"zeft /QUIET\" "
                                             "to update the feeds without one."));
            return kExitNoDisplay;
        }
        window = std::make_unique<MainWindow>();
        window->setControlsEnabled(false);
        window->centreOnScreen();
        QObject::connect(window.get(), &MainWindow::programEnding, qApp, &QCoreApplication::quit);
    }

    // Without SYSPATHS.CFG this is not a BBS main directory: end without a word.
    if (!LoadSysPaths())
        return kExitNoSysPaths;

    if (switches.quiet)
        runState().isQuiet = true;
    else
        window->show();
    if (window)
        window->setAltDateChecked(switches.altDate);
    runState().maxPosts = switches.maxPosts;

    runState().isBusy = false;
    yieldToWindowSystem();

    if (switches.quiet) {
        HeadlessView view(switches.altDate);
        switch (runUpdate(view, UpdateSettings{FetchSettings{}, kQuietLockWaitMs})) {
        case UpdateOutcome::AllRebuilt:
            return kExitNormal;
        case UpdateOutcome::BbsBusy:
            return kExitNotRun;
        case UpdateOutcome::NotAllRebuilt:
            break;
        }
        return kExitFeedNotRebuilt;
    }

    window->setControlsEnabled(true);
    window->show();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // Help or version text written into a pipe that is already closed ("zeft /VERSION | true")
    // ends in a failed write, not in death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    resetRunState();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    setCommandLineArguments(arguments);
    const StartupSwitches switches = readStartupSwitches(commandLineText());

    // Quiet mode runs on a QCoreApplication, so a scheduler can run it on a machine without a
    // display. The window needs a QApplication and a platform to draw on; the help and version
    // boxes need a display that someone looks at, else their text goes to standard output.
    const DisplayKind display = displayKind();
    const bool gui = switches.help || switches.version
                         ? display == DisplayKind::Visible
                         : !switches.quiet && display != DisplayKind::None;
    std::unique_ptr<QCoreApplication> app;
    if (gui) {
        app = std::make_unique<QApplication>(argc, argv);
        // Wayland desktops match the window to the installed desktop entry by this name.
        QGuiApplication::setDesktopFileName(QStringLiteral("zeft"));
        QApplication::setFont(windowFont());
        QApplication::setWindowIcon(zeftIcon());
        installMessageBoxAdapter();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    try {
        return runStartup(gui, display == DisplayKind::Visible, switches);
    } catch (...) {
        printLine(stderr, QStringLiteral("zeft: ") + currentExceptionDescription());
        return kExitCannotStart;
    }
}
