// The real zeft program, started as a child process in temporary directories.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace zeft {
namespace {

using test::TempBbs;
using test::writeFile;

// Upper bound, in milliseconds, for each child process to start or finish; a hung child is killed
// rather than stalling the suite.
constexpr int kTimeoutMs = 60000;

// Result of one child run; exitCode stays -1 when the child crashed or had to be killed.
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class EndToEndTest : public ::testing::Test {
protected:
    // No display at all, and this test's own place for the single-instance lock.
    QProcessEnvironment headless() const {
        // Starts from the runner's environment and removes each variable that picks a display, a
        // platform or a code page, so results do not depend on the machine running the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZEFT_CODEPAGE"})
            env.remove(QLatin1String(name));
        // The single-instance socket is created under this directory, so each test gets a place of
        // its own for it.
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        return env;
    }
    // Same as headless, but with Qt's offscreen platform, where windows can be created but not
    // seen.
    QProcessEnvironment offscreen() const {
        QProcessEnvironment env = headless();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Only starts the process; callers wait for it themselves, which lets the second-instance test
    // keep one child running.
    static void start(QProcess& process, const QStringList& arguments, const QString& directory,
                      const QProcessEnvironment& env,
                      const QString& program = QStringLiteral(ZEFT_EXE)) {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(directory);
        process.start(program, arguments);
    }

    Outcome run(const QStringList& arguments, const QProcessEnvironment& env) {
        // Runs in the test's work directory, which is where makeBbs puts its files.
        return run(arguments, m_work.path(), env);
    }
    Outcome run(const QStringList& arguments, const QString& directory,
                const QProcessEnvironment& env, const QString& program = QStringLiteral(ZEFT_EXE)) {
        QProcess process;
        start(process, arguments, directory, env, program);
        Outcome outcome;
        outcome.finished = process.waitForFinished(kTimeoutMs);
        if (!outcome.finished) {
            // Kill and wait again, so that the child has ended before its status and output are
            // read.
            process.kill();
            process.waitForFinished(kTimeoutMs);
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Output is read after the child has ended; whatever it wrote is still buffered in the
        // QProcess.
        outcome.out = process.readAllStandardOutput();
        outcome.err = process.readAllStandardError();
        return outcome;
    }

    // Includes hidden files, so even a dot file left behind counts as written output.
    QStringList workFiles() const {
        return QDir(m_work.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // A BBS main directory with its SYSPATHS.CFG.
    QString makeBbs() {
        // The work directory also serves as the BBS main directory.
        const QString root = m_work.path();
        QStringList fields;
        // Eight path fields, in order. An empty name leaves its field empty and creates no
        // directory; a named one is created under the root and stored as an absolute path, so
        // CONFIG becomes <root>/CONFIG in the first field.
        for (const char* sub : {"CONFIG", "", "DATA", "", "", "", "TEMP", "MSGS"}) {
            if (*sub != 0)
                QDir(root).mkpath(QLatin1String(sub));
            fields.append(*sub != 0 ? root + QLatin1Char('/') + QLatin1String(sub) : QString());
        }
        // TempBbs::sysPathsImage turns the fields into the file's bytes.
        writeFile(root + "/SYSPATHS.CFG", TempBbs::sysPathsImage(fields));
        return root;
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_work;
};

// The same five lines as usageText, but printed with LF line ends and a final newline.
const QByteArray kUsage = "/ALTDATE or /AD - Use current time and date for posts\n"
                          "/MAXPOSTS=nn or /MP=nn - Set the maximum number of posts\n"
                          "/VERSION or /VER - Version information\n"
                          "/QUIET or /Q - Run in quiet mode\n"
                          "/? - Help\n";

TEST_F(EndToEndTest, InformationSwitchesPrintWithoutADisplay) {
    struct Case {
        QStringList arguments;
        QByteArray out;
        bool offscreen;
    };
    // Every row must print only to standard output and exit 0. When help is combined with version
    // or quiet, the help text is what gets printed.
    const Case cases[] = {
        {{"/VERSION"}, "1.5.061206\n", false},
        {{"/ver"}, "1.5.061206\n", false},
        {{"/VER=0", "/Q"}, "1.5.061206\n", false},
        {{"/?"}, kUsage, false},
        {{"/VERSION", "/?"}, kUsage, false},
        {{"/Q", "/?"}, kUsage, false},
        // Nobody could answer a box drawn off screen.
        {{"/VERSION"}, "1.5.061206\n", true},
        {{"/?"}, kUsage, true},
    };
    for (const Case& c : cases) {
        const std::string row =
            c.arguments.join(' ').toStdString() + (c.offscreen ? " offscreen" : "");
        const Outcome outcome = run(c.arguments, c.offscreen ? offscreen() : headless());
        ASSERT_TRUE(outcome.finished) << row;
        EXPECT_EQ(outcome.exitCode, 0) << row;
        EXPECT_EQ(outcome.out.toStdString(), c.out.toStdString()) << row;
        EXPECT_EQ(outcome.err.toStdString(), "") << row;
        // Help and version end before SYSPATHS.CFG is looked for, and write nothing.
        EXPECT_TRUE(workFiles().isEmpty()) << row;
    }
}

TEST_F(EndToEndTest, MissingSysPathsEndsSilentlyWithStatus2) {
    struct Case {
        QStringList arguments;
        bool display;
    };
    // Without SYSPATHS.CFG in the working directory, every row ends with status 2, prints nothing
    // and creates nothing, including the windowed run on the offscreen platform.
    const Case cases[] = {
        {{"/QUIET"}, false},
        {{"/q", "/MP=20", "/AD"}, false},
        {{}, true},
    };
    for (const Case& c : cases) {
        const std::string row = c.arguments.join(' ').toStdString();
        const Outcome outcome = run(c.arguments, c.display ? offscreen() : headless());
        ASSERT_TRUE(outcome.finished) << row;
        EXPECT_EQ(outcome.exitCode, 2) << row;
        EXPECT_EQ(outcome.out.toStdString(), "") << row;
        EXPECT_EQ(outcome.err.toStdString(), "") << row;
        EXPECT_TRUE(workFiles().isEmpty()) << row;
    }
}

TEST_F(EndToEndTest, InteractiveWithoutADisplayPointsToQuiet) {
    // /AD alone asks for the window; with no display the program must refuse with status 3 and a
    // single line that names the quiet switch.
    const Outcome outcome = run({"/AD"}, headless());
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.count('\n'), 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.endsWith('\n'));
    EXPECT_TRUE(outcome.err.contains("/QUIET")) << outcome.err.toStdString();
}

TEST_F(EndToEndTest, UnusableCodePageIsRefusedAtStartUp) {
    makeBbs();
    // Both a known encoding name and an unknown one are refused with status 4 before any work, so
    // no error log appears in the BBS directory.
    for (const char* name : {"UTF-8", "no-such-page"}) {
        QProcessEnvironment env = headless();
        env.insert("ZEFT_CODEPAGE", QLatin1String(name));
        const Outcome outcome = run({"/QUIET"}, env);
        ASSERT_TRUE(outcome.finished) << name;
        EXPECT_EQ(outcome.exitCode, 4) << name;
        EXPECT_TRUE(outcome.err.contains("ZEFT_CODEPAGE")) << outcome.err.toStdString();
        EXPECT_FALSE(QFile::exists(m_work.filePath("QX7ERROR.LOG"))) << name;
    }
}

TEST_F(EndToEndTest, QuietRunWithoutFeedListNeedsNoDisplay) {
    makeBbs();
    // A BBS with no feed list: the quiet run succeeds, prints nothing and logs no error.
    const Outcome outcome = run({"/QUIET"}, headless());
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(QFile::exists(m_work.filePath("QX7ERROR.LOG")));
}

#ifdef __GLIBC__
TEST_F(EndToEndTest, RunsWithoutAQApplicationMapNoWidgetOrGuiLibrary) {
    // A scheduler starts "zeft /QUIET" often; the widget and GUI libraries would only make the
    // loader's work at every start several times larger. LD_DEBUG=libs has the loader name each
    // library it maps on standard error.
    makeBbs();
    struct Case {
        const char* name;
        QStringList arguments;
        bool offscreen;
        int exitCode;
    };
    const Case cases[] = {
        {"quiet update", {"/QUIET"}, false, 0},
        {"quiet update where a window could be drawn", {"/Q", "/AD"}, true, 0},
        {"version without a display", {"/VERSION"}, false, 0},
        {"help off screen", {"/?"}, true, 0},
        {"window without a display", {}, false, 3},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = c.offscreen ? offscreen() : headless();
        env.insert("LD_DEBUG", "libs");
        const Outcome outcome = run(c.arguments, env);
        ASSERT_TRUE(outcome.finished) << c.name;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
        // libQt6Core must appear in the list; otherwise the loader printed nothing and the absence
        // checks below would prove nothing.
        ASSERT_TRUE(outcome.err.contains("libQt6Core")) << c.name << ": no list of the loader";
        // ZEFT_WINDOW_LIBRARY_NAME is a name defined by the build; none of these three libraries
        // may be mapped on any of these paths.
        for (const char* library : {"libQt6Gui", "libQt6Widgets", ZEFT_WINDOW_LIBRARY_NAME})
            EXPECT_FALSE(outcome.err.contains(library)) << c.name << " maps " << library;
    }
}
#endif

TEST_F(EndToEndTest, WithoutItsWindowLibraryOnlyTheWindowsCannotStart) {
    // A copy of the program alone, in a directory of its own so that the library's installed
    // place beside it lies inside this test's directory too.
    QTemporaryDir place;
    const QString program = place.filePath("bin/zeft");
    ASSERT_TRUE(QDir().mkpath(place.filePath("bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEFT_EXE), program));
    // The library's place beside the copied program; each case removes it and may put a file
    // there.
    const QString beside = place.filePath("bin/" ZEFT_WINDOW_LIBRARY_NAME);
    const QString bbs = makeBbs();

    QProcessEnvironment visible = headless();
    // A platform that needs no display server: a box on it would be seen.
    visible.insert("QT_QPA_PLATFORM", "vnc");
    struct Case {
        const char* name;
        QStringList arguments;
        QProcessEnvironment env;
        QByteArray besideLibrary; // the bytes of a file in the library's place, if any
        int exitCode;
        QByteArray out;
        QByteArray errContains;
    };
    // Rows that need a window, even a help box on a visible platform, fail with status 4 and name
    // the library's place. Quiet updates, the printed version and the refusal without a display
    // still work.
    const Case cases[] = {
        {"window", {}, offscreen(), {}, 4, "", "zeft: cannot load the window library "},
        {"help box", {"/?"}, visible, {}, 4, "", "zeft: cannot load the window library "},
        {"broken library", {}, offscreen(), "not a library", 4, "", QFile::encodeName(beside)},
        {"quiet update", {"/QUIET"}, offscreen(), {}, 0, "", ""},
        {"version printed", {"/VERSION"}, headless(), {}, 0, "1.5.061206\n", ""},
        {"window without a display", {}, headless(), {}, 3, "", "/QUIET"},
    };
    for (const Case& c : cases) {
        // Removed first, so one row's file never carries over into the next.
        QFile::remove(beside);
        // A default-constructed QByteArray is null, so only rows that give bytes create a file.
        if (!c.besideLibrary.isNull())
            writeFile(beside, c.besideLibrary);
        const Outcome outcome = run(c.arguments, bbs, c.env, program);
        ASSERT_TRUE(outcome.finished) << c.name;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.err.toStdString();
        EXPECT_EQ(outcome.out.toStdString(), c.out.toStdString()) << c.name;
        if (c.errContains.isEmpty()) {
            EXPECT_EQ(outcome.err.toStdString(), "") << c.name;
        } else {
            EXPECT_TRUE(outcome.err.contains(c.errContains))
                << c.name << ": " << outcome.err.toStdString();
        }
        // One line, with the loader's own reason after the library's place.
        if (c.exitCode == 4) {
            EXPECT_TRUE(outcome.err.contains(": Cannot load library ") &&
                        outcome.err.count('\n') == 1)
                << c.name << ": " << outcome.err.toStdString();
        }
    }
}

TEST_F(EndToEndTest, SecondInstanceEndsAtOnceBesideARunningOne) {
    const QString bbs = makeBbs();
    QProcess first;
    // The first instance opens its window on the offscreen platform, with no switches, and stays
    // up until it is killed.
    start(first, {}, bbs, offscreen());
    ASSERT_TRUE(first.waitForStarted(kTimeoutMs));
    // The first instance is ready once it listens for the second.
    const QString socket = m_runtime.filePath(QStringLiteral("zeft-%1.socket").arg(::getuid()));
    QDeadlineTimer deadline(kTimeoutMs);
    // Polls every 20 ms until the socket appears, the deadline passes or the first instance exits;
    // the last condition keeps a first instance that crashed from costing the full minute.
    while (!QFile::exists(socket) && !deadline.hasExpired() && first.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(socket)) << first.readAllStandardError().toStdString();

    // A directory that is not a BBS main directory, used to check that a second instance writes
    // nothing there.
    QTemporaryDir elsewhere;
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    // No switch is looked at but the quiet one: a scheduler must not take a run that did nothing
    // for a successful update. Outside a BBS main directory nothing is written.
    const Case cases[] = {{"no switches", {}, 0}, {"help", {"/?"}, 0}, {"quiet", {"/QUIET"}, 5}};
    // Only the quiet row ends with status 5; the others end with 0 while doing nothing.
    for (const Case& c : cases) {
        const Outcome second = run(c.arguments, elsewhere.path(), headless());
        ASSERT_TRUE(second.finished) << c.name;
        EXPECT_EQ(second.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(second.out.toStdString(), "") << c.name;
        EXPECT_EQ(second.err.toStdString(), "") << c.name;
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << c.name;
    }
    // In the BBS main directory, the log says why nothing was imported.
    const Outcome quiet = run({"/Q"}, bbs, headless());
    ASSERT_TRUE(quiet.finished);
    EXPECT_EQ(quiet.exitCode, 5);
    const QByteArray log = test::readFile(bbs + "/QX7ERROR.LOG");
    // The log must hold exactly one CRLF-ended line.
    EXPECT_EQ(log.count("\r\n"), 1) << log.toStdString();
    EXPECT_TRUE(
        log.contains(" modZEFT Main - Another instance of ZEFT runs; nothing was imported."))
        << log.toStdString();
    // The second instances must have left the first one running.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(kTimeoutMs);
}

TEST_F(EndToEndTest, InformationIntoAClosedPipeEndsNormally) {
    // "zeft /VERSION | true": the reader is gone before anything is written.
    std::vector<QByteArray> strings = {QByteArrayLiteral(ZEFT_EXE)};
    // The program path comes first, then the headless environment as NAME=value strings. All of it
    // is built before fork, so the child only calls dup2, execve and _exit.
    for (const QString& variable : headless().toStringList())
        strings.push_back(variable.toLocal8Bit());
    for (const char* argument : {"/VERSION", "/?"}) {
        std::vector<char*> envp;
        // The pointers point into strings, which is not changed afterwards, so they stay valid
        // through execve.
        for (size_t i = 1; i < strings.size(); ++i)
            envp.push_back(strings[i].data());
        envp.push_back(nullptr);
        QByteArray switchText(argument);
        char* argv[] = {strings[0].data(), switchText.data(), nullptr};
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ::close(pipe[0]);
        // The read end was closed before fork, so the child's standard output is a pipe with no
        // reader from the start.
        const pid_t pid = ::fork();
        // In the child, standard output becomes the write end and then the program replaces the
        // process; status 127 comes back only if execve fails.
        if (pid == 0) {
            ::dup2(pipe[1], 1);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(pipe[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A write into the pipe that has no reader must not end the program by a signal; the test
        // needs a normal exit with status 0.
        EXPECT_TRUE(WIFEXITED(status))
            << argument << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << argument;
    }
}

} // namespace
} // namespace zeft
