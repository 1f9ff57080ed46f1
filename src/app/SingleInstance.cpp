/*
 * Keeps one instance per user by pairing a lock with a local socket. acquire takes a non-blocking
 * flock on a per-user file, and the holder then calls listen. A later instance whose acquire fails
 * calls sendActivate, which writes a single line. The holder's onNewConnection reads that line and
 * emits activateRequested. The lock lasts as long as the guard keeps the descriptor open.
 */
#include "SingleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeft {

namespace {
constexpr QByteArrayView kActivate = "activate\n";

QString perUserName(const char* suffix) {
    // The numeric user id keeps users who share a directory apart; uid 1000 with suffix "lock"
    // gives zeft-1000.lock.
    return QStringLiteral("zeft-%1.%2").arg(::getuid()).arg(QLatin1String(suffix));
}
} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& directory, QObject* parent)
    : QObject(parent), m_directory(directory) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    // Closing the descriptor releases the flock lock held on it.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstanceGuard::defaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset, empty or missing runtime directory falls back to the temporary directory.
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return QDir::tempPath();
}

QString SingleInstanceGuard::lockPath() const {
    return QDir(m_directory).filePath(perUserName("lock"));
}

QString SingleInstanceGuard::serverPath() const {
    return QDir(m_directory).filePath(perUserName("socket"));
}

bool SingleInstanceGuard::acquire() {
    // A repeated call keeps the descriptor that already holds the lock.
    if (m_lockFd >= 0)
        return true;
    // No symbolic links and owner-only rights: the temporary directory is shared with others.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // Only EWOULDBLOCK means another holder; any other flock failure lets this instance run.
        return error != EWOULDBLOCK;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstanceGuard::listen() {
    if (m_server != nullptr)
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, a socket file left there can only be a crashed instance's.
    QLocalServer::removeServer(serverPath());
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    return m_server->listen(serverPath());
}

void SingleInstanceGuard::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                // Each read is capped, so an overlong line comes back in pieces that never match
                // kActivate.
                if (socket->readLine(64) == kActivate)
                    emit activateRequested();
            }
            // Nothing else is ever sent; a peer that talks on without a line end is cut off.
            if (socket->bytesAvailable() > 64)
                socket->abort();
        });
    }
}

bool SingleInstanceGuard::sendActivate(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivate.data(), kActivate.size());
    // The result is whether the line was written; the disconnect that follows does not change it.
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // Waits only when the disconnect has not already completed.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

} // namespace zeft
