#include "Startup.h"

#include <QCoreApplication>
#include <QStringList>

#include "app/SingleInstance.h"
#include "bbs/SysPaths.h"
#include "common/CodePage.h"
#include "common/EventLoop.h"
#include "common/Failure.h"
#include "common/FileUtils.h"
#include "common/RunState.h"
#include "update/UpdateDriver.h"
#include "update/UpdateView.h"

namespace zeft {

namespace {

// An information box, or its text on standard output when there is no display to show it on.
void showOrPrint(bool gui, const QString& text, const QString& caption, MessageIcon icon) {
    if (gui)
        showMessageBox(text, caption, icon);
    else
        printLine(stdout, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

int runSteps(const StartupSwitches& switches, DisplayKind display,
             const MainWindowMaker& makeMainWindow) {
    // `gui`: this run has a QApplication; `visible`: someone can see and answer its boxes.
    const bool gui = bool(makeMainWindow);
    const bool visible = display == DisplayKind::Visible;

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
    std::unique_ptr<StartupWindow> window;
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
        window = makeMainWindow();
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

void printLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

StartupSwitches beginRun(int argc, char** argv) {
    resetRunState();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    setCommandLineArguments(arguments);
    return readStartupSwitches(commandLineText());
}

bool needsWindowSystem(const StartupSwitches& switches, DisplayKind display) {
    return switches.help || switches.version ? display == DisplayKind::Visible
                                             : !switches.quiet && display != DisplayKind::None;
}

int runStartup(const StartupSwitches& switches, DisplayKind display,
               const MainWindowMaker& makeMainWindow) {
    try {
        return runSteps(switches, display, makeMainWindow);
    } catch (...) {
        printLine(stderr, QStringLiteral("zeft: ") + currentExceptionDescription());
        return kExitCannotStart;
    }
}

} // namespace zeft
