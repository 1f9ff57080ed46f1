/*
 * Tests SingleInstanceGuard, which takes a lock in a given directory, listens on a local socket
 * beside it, and lets a later guard on the same directory ask the first one to come forward. A
 * guard must acquire() and listen() before another guard's sendActivate() can reach it, and the
 * activation arrives as the activateRequested signal. The other tests cover a freed lock, a socket
 * file left by a crash, a lock path that cannot be created, and how the default directory is
 * chosen.
 */
#include "app/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeft {
namespace {

TEST(SingleInstanceGuard, SecondGuardIsRefusedAndActivatesTheFirst) {
    QTemporaryDir dir;
    SingleInstanceGuard first(dir.path());
    ASSERT_TRUE(first.acquire());
    ASSERT_TRUE(first.listen());
    // The spy must exist before sendActivate(), or the signal would be missed.
    QSignalSpy activated(&first, &SingleInstanceGuard::activateRequested);

    SingleInstanceGuard second(dir.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.sendActivate(5000));
    // wait() runs the event loop, which the first guard needs to accept the connection and emit
    // the signal.
    EXPECT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.size(), 1);
}

TEST(SingleInstanceGuard, LockIsFreeAgainOnceTheFirstEnded) {
    QTemporaryDir dir;
    {
        SingleInstanceGuard first(dir.path());
        ASSERT_TRUE(first.acquire());
        ASSERT_TRUE(first.listen());
    }
    // Leaving the scope destroys the first guard, which releases the lock.
    SingleInstanceGuard next(dir.path());
    EXPECT_TRUE(next.acquire());
    // Nobody listens any more: asking for activation fails without waiting long.
    SingleInstanceGuard late(dir.path());
    EXPECT_FALSE(late.sendActivate(2000));
}

TEST(SingleInstanceGuard, SocketLeftByACrashedInstanceDoesNotBlock) {
    QTemporaryDir dir;
    SingleInstanceGuard guard(dir.path());
    // An empty file at the socket path stands in for the leftover of a crashed run; listen() must
    // still succeed over it.
    QFile stale(guard.serverPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(guard.acquire());
    EXPECT_TRUE(guard.listen());
}

TEST(SingleInstanceGuard, UnusableLockFileLetsTheProgramRun) {
    // A lock path that cannot be created cannot tell about other instances.
    SingleInstanceGuard guard(QStringLiteral("/nonexistent/zeft-test"));
    EXPECT_TRUE(guard.acquire());
}

TEST(SingleInstanceGuard, LockFileIsPerUserInTheRuntimeDirectory) {
    QTemporaryDir dir;
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(SingleInstanceGuard::defaultDirectory(), dir.path());
    qputenv("XDG_RUNTIME_DIR", "/nonexistent/runtime");
    // A runtime directory that does not exist is not used; some other directory is returned.
    EXPECT_NE(SingleInstanceGuard::defaultDirectory(), "/nonexistent/runtime");
    if (wasSet)
        qputenv("XDG_RUNTIME_DIR", saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace zeft
