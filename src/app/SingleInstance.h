#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace zeft {

// One ZEFT per user at a time. The first instance holds an flock lock on a per-user lock file and
// listens on a local socket beside it; a second instance finds the lock taken, sends "activate"
// so that the first brings its window to the front, and ends.
class SingleInstanceGuard : public QObject {
    Q_OBJECT

public:
    // `directory` holds the lock file and the socket; by default $XDG_RUNTIME_DIR, else the
    // temporary directory.
    explicit SingleInstanceGuard(const QString& directory = defaultDirectory(),
                                 QObject* parent = nullptr);
    ~SingleInstanceGuard() override;
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    static QString defaultDirectory();
    QString lockPath() const;
    QString serverPath() const;

    // False when another instance holds the lock. When the lock file cannot be used at all the
    // guard cannot tell, and this instance runs.
    bool acquire();
    // The first instance listens for "activate"; it emits activateRequested when one arrives.
    bool listen();
    // A second instance asks the first to come to the front; waits at most `timeoutMs` per step.
    bool sendActivate(int timeoutMs = 2000);

signals:
    void activateRequested();

private:
    void onNewConnection();

    QString m_directory;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};

} // namespace zeft
