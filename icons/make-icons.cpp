// Writes the program's icon as PNG files for the hicolor icon theme:
// <output>/<size>x<size>/apps/zeft.png for every size the theme looks for. The build runs it, so
// the installed icons are the window's own drawing, never a copy that could drift from it.

#include <QDir>
#include <QString>

#include <cstdio>

#include "app/AppLook.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zeft-make-icons OUTPUT-DIRECTORY\n");
        return 2;
    }
    // Drawing shapes on an image needs neither a display nor an application object.
    const QString output = QString::fromLocal8Bit(argv[1]);
    for (int size : zeft::kZeftIconSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(output).arg(size);
        const QString file = folder + QStringLiteral("/zeft.png");
        if (!QDir().mkpath(folder) || !zeft::zeftIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "zeft-make-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
