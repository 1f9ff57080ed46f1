// The rebuild as another process, so that a test can run it under conditions it must not set on
// itself: a small file size limit (a full disk), another user (permission bits that hold even
// for root), or a sudden death at one step of the rebuild.
//
//   fault_rebuild <bbs main directory> <generation> [options] <database>...
//     --fsize=<bytes>   no file may grow beyond this size; SIGXFSZ is ignored, so writes fail
//     --user=<uid>      run as this user and group (needs root)
//     --die-at=<step>   SIGKILL itself when the rebuild reaches the step
//
// Each database is rebuilt from the fault-test feed of that generation. Exit status 0 when every
// database was replaced, 1 when one was not, 3 when the conditions could not be set up.

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "FaultData.h"
#include "bbs/DatabaseRebuild.h"
#include "bbs/SysPaths.h"
#include "common/RunState.h"

namespace {

using zeft::RebuildPoint;

constexpr int kExitNotReplaced = 1;
constexpr int kExitSetupFailed = 3;

bool stepNamed(const std::string& name, RebuildPoint& point) {
    const struct {
        const char* name;
        RebuildPoint point;
    } steps[] = {
        {"ScratchWritten", RebuildPoint::ScratchWritten},
        {"CopyDat", RebuildPoint::CopyDat},
        {"CopyBin", RebuildPoint::CopyBin},
        {"RenameDat", RebuildPoint::RenameDat},
        {"RenameBin", RebuildPoint::RenameBin},
    };
    for (const auto& step : steps) {
        if (name == step.name) {
            point = step.point;
            return true;
        }
    }
    return false;
}

int fail(const char* what) {
    std::perror(what);
    return kExitSetupFailed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fault_rebuild <bbs> <generation> [options] <database>...\n");
        return kExitSetupFailed;
    }
    const char* root = argv[1];
    const int generation = std::atoi(argv[2]);
    QStringList databases;
    bool dieSet = false;
    RebuildPoint dieAt = RebuildPoint::ScratchWritten;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--fsize=", 0) == 0) {
            // Ignored, so that a write beyond the limit fails with EFBIG instead of ending us.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t size = std::strtoull(arg.c_str() + 8, nullptr, 10);
            const rlimit limit{size, size};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return fail("setrlimit");
        } else if (arg.rfind("--user=", 0) == 0) {
            const auto id = static_cast<uid_t>(std::strtoul(arg.c_str() + 7, nullptr, 10));
            if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 ||
                ::setresuid(id, id, id) != 0)
                return fail("dropping to the user");
        } else if (arg.rfind("--die-at=", 0) == 0) {
            if (!stepNamed(arg.substr(9), dieAt)) {
                std::fprintf(stderr, "unknown step %s\n", arg.c_str() + 9);
                return kExitSetupFailed;
            }
            dieSet = true;
        } else
            databases.append(QString::fromLocal8Bit(argv[i]));
    }

    QCoreApplication app(argc, argv);
    if (!QDir::setCurrent(QFile::decodeName(root)))
        return fail("entering the BBS directory");
    if (!zeft::LoadSysPaths())
        return fail("loading SYSPATHS.CFG");
    zeft::runState().isBusy = false;
    zeft::runState().isQuiet = true;
    if (dieSet) {
        zeft::setRebuildProbe([dieAt](RebuildPoint point) {
            if (point == dieAt)
                ::raise(SIGKILL);
        });
    }

    int status = 0;
    for (const QString& database : databases) {
        if (!zeft::AddToDatabase(database, zeft::test::faultTable(database, generation)))
            status = kExitNotReplaced;
    }
    return status;
}
