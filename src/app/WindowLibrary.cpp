#include "WindowLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#include <iterator>

#include "app/Startup.h"

namespace zeft {

namespace {

// The directory of the running program. QCoreApplication knows it only once an application
// object exists, and the one this run needs is made inside the library.
QString executableDirectory(const char* argv0) {
#if defined(Q_OS_WIN)
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (length > 0 && length < std::size(path))
        return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#elif defined(Q_OS_LINUX)
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
#endif
    // Otherwise the path the program was started by, or the PATH entry its name was found in.
    const QString name = QFile::decodeName(argv0);
    if (name.contains(QLatin1Char('/')))
        return QFileInfo(name).absolutePath();
    return QFileInfo(QStandardPaths::findExecutable(name)).absolutePath();
}

// Beside the program in the build tree (and on Windows); installed, in the package's own
// library directory, found from the program's place so that an installation can be moved.
QString windowLibraryPath(const QString& programDirectory) {
    const QDir directory(programDirectory);
    const QString beside = directory.filePath(QStringLiteral(ZEFT_WINDOW_LIBRARY_NAME));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(
        directory.filePath(QStringLiteral(ZEFT_WINDOW_LIBRARY_DIR "/" ZEFT_WINDOW_LIBRARY_NAME)));
}

} // namespace

int runWithWindowLibrary(int* argc, char** argv) {
    const QString path = windowLibraryPath(executableDirectory(*argc > 0 ? argv[0] : ""));
    QLibrary library(path);
    const auto entry = reinterpret_cast<WindowEntry>(library.resolve(kWindowEntryName));
    if (entry == nullptr) {
        // Qt's text names the last file name it tried, which for a missing library is a variant
        // of it: the line names the one that counts first.
        printLine(stderr, QStringLiteral("zeft: cannot load the window library %1: %2")
                              .arg(QDir::toNativeSeparators(path), library.errorString()));
        return kExitCannotStart;
    }
    return entry(argc, argv);
}

} // namespace zeft
