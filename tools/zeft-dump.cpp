/*
 * Passes the command line and stdout/stderr streams to runZeftDump, and exits with its status.
 */
#include <QCoreApplication>

#include <cstdio>

#include "ZeftDump.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = zeft::runZeftDump(QCoreApplication::arguments(), out, err);
    // QTextStream buffers its output, so both streams are flushed before main returns.
    out.flush();
    err.flush();
    return status;
}
