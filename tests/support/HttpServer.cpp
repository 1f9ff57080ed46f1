/*
 * Runs a canned-answer HTTP or HTTPS server for tests on a thread of its own. Thread::run builds
 * the listener and runs an event loop, and handleConnection reads each connection's single
 * request. It asks the shared State for the answer stored for that path and writes it with
 * answer(). answer() picks plain, chunked, trickled, endless or header-flood output. The test's
 * thread sets answers and reads counters under State's mutex, while the hold timer and the held
 * sends are touched only by the server thread. The constructor returns once listening was tried,
 * and the destructor stops the loop and joins the thread.
 */
#include "HttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

// OpenSSL keeps random-number state per thread and frees it from a thread-exit hook that the
// leak checker does not always see run for the server's thread. That state is the library's, not
// the program's: leave it out of the leak report of every test that starts a TLS server.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcrypto.so\n";
}

namespace zeft::test {

namespace {

// A request head larger than this is not one the tests send.
constexpr qsizetype kMaxHead = 64 * 1024;

// Only the listed statuses get their usual phrase; any other code gets "Status", so the status
// line still has three parts.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// This is the table-driven CRC-32 that the gzip trailer carries. The table is a function-local
// static, built once on the first call, and after that each byte costs one lookup. Starting from
// all ones and inverting at the end means empty data returns 0.
quint32 crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

// Writes the lowest byte first, as the gzip trailer stores it, so 0x01020304 appends the bytes 04
// 03 02 01.
void appendLittleEndian32(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Hits, body bytes and answers are keyed by the target without its query, so "/feed?x=1" counts as
// "/feed"; a target with no '?' is kept whole.
QByteArray pathOf(const QByteArray& target) {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

} // namespace

// A linear scan where the first match wins, so a header sent twice yields its first value. A
// missing header yields an empty array, and hasHeader tells that apart from an empty value.
QByteArray HttpSeenRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpSeenRequest::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The same object is shared through shared_ptr by the test thread, the server thread and every
// connection's lambdas. It therefore outlives whichever of them finishes first.
struct HttpServer::State {
    mutable QMutex mutex;
    QMap<QByteArray, HttpAnswer> answers;
    QMap<QByteArray, int> hits;
    QMap<QByteArray, qint64> bodyBytes;
    QList<HttpSeenRequest> requests;
    int tlsAttempts = 0;
    // inFlight rises in answerFor and falls in closed, and maxInFlight records its peak.
    int inFlight = 0;
    int maxInFlight = 0;
    int abandoned = 0;
    int quietMs = 0;
    bool tls = false;
    // Touched in the server's thread only: the answers held until the requests stop coming.
    QTimer* holdTimer = nullptr;
    QList<std::function<void()>> held;

    // Runs in the server's thread for every request that arrived whole.
    HttpAnswer answerFor(const HttpSeenRequest& request) {
        // Each whole request is recorded and counted before its answer is looked up, so 404 and
        // 400 answers still show up in hits() and requests().
        QMutexLocker lock(&mutex);
        requests.append(request);
        const QByteArray path = pathOf(request.target);
        ++hits[path];
        // The pre-increment makes the comparison include this request, so a single request raises
        // maxInFlight to 1.
        maxInFlight = std::max(maxInFlight, ++inFlight);
        const auto found = answers.constFind(path);
        if (found == answers.constEnd()) {
            HttpAnswer notFound;
            notFound.status = 404;
            notFound.body = "not found";
            return notFound;
        }
        for (const auto& [name, value] : found->requiredHeaders) {
            if (request.header(name) != value) {
                HttpAnswer refused;
                refused.status = 400;
                refused.body = "expected " + name + ": " + value;
                return refused;
            }
        }
        return *found;
    }

    void countBody(const QByteArray& path, qint64 bytes) {
        QMutexLocker lock(&mutex);
        bodyBytes[path] += bytes;
    }

    // Called only for answered exchanges, so each increment in answerFor meets exactly one
    // decrement here.
    void closed(bool complete) {
        QMutexLocker lock(&mutex);
        --inFlight;
        if (!complete)
            ++abandoned;
    }

    // Runs `send` now, or when the requests have stopped coming.
    void release(const std::function<void()>& send) {
        // quietMs is read under the mutex, while held and holdTimer are used without it. Each new
        // request restarts the single-shot timer, so held sends go out only after a quiet gap.
        // With quietMs 300 and requests 100 ms apart, all of them wait until 300 ms after the last
        // one. With no timer, before or after the event loop, the send runs at once.
        int quiet = 0;
        {
            QMutexLocker lock(&mutex);
            quiet = quietMs;
        }
        if (quiet <= 0 || holdTimer == nullptr) {
            send();
            return;
        }
        held.append(send);
        holdTimer->start(quiet);
    }

    void releaseHeld() {
        // held is emptied before the sends run, so the next release starts a fresh batch.
        const QList<std::function<void()>> sends = std::exchange(held, {});
        for (const auto& send : sends)
            send();
    }
};

namespace {

// Endless bodies go out in pieces of this size, with no more than a few of them waiting in the
// socket's buffer.
constexpr qint64 kEndlessPiece = 64 * 1024;
constexpr qint64 kEndlessBuffered = 4 * kEndlessPiece;

// One exchange on one connection: one request in, one answer out, then the connection closes.
struct Exchange {
    // Accumulates every byte read, because a request may arrive over several readyRead signals.
    QByteArray buffer;
    QByteArray path;
    bool answered = false; // the request arrived whole
    bool complete = false; // the whole answer went out
};

// Marks the exchange complete before disconnecting, so the disconnected handler counts it as
// finished. disconnectFromHost lets pending writes drain before it closes.
void finish(QTcpSocket* socket, Exchange& exchange) {
    exchange.complete = true;
    socket->disconnectFromHost();
}

void writeTrickle(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange,
                  const std::shared_ptr<HttpServer::State>& state, const QByteArray& body,
                  int intervalMs) {
    // The timer is a child of the socket and dies with it. One byte goes out per tick, and the
    // tick after the last byte finishes. A 3-byte body at 100 ms therefore closes after about 400
    // ms.
    auto* timer = new QTimer(socket);
    // The lambda is not mutable, so the read position lives behind a shared pointer that all of
    // its calls see.
    auto next = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [=] {
        if (*next >= body.size()) {
            timer->stop();
            finish(socket, *exchange);
            return;
        }
        socket->write(body.mid(*next, 1));
        ++*next;
        state->countBody(exchange->path, 1);
    });
    timer->start(intervalMs);
}

// Never calls finish, so the connection ends only when the client closes it, and closed() then
// counts the exchange as abandoned.
void writeEndless(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange,
                  const std::shared_ptr<HttpServer::State>& state, const QByteArray& body) {
    socket->write(body);
    state->countBody(exchange->path, body.size());
    QByteArray piece;
    // Repeats the item until the piece reaches at least kEndlessPiece bytes, so every write
    // carries whole items.
    while (piece.size() < kEndlessPiece)
        piece += "<item><title>More</title><description>and more</description></item>\n";
    // Fills the socket's buffer up to kEndlessBuffered and stops there. Each bytesWritten signal
    // calls it again, so writing keeps pace with what the client reads. It stops once the socket
    // leaves the connected state.
    auto pump = [=] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < kEndlessBuffered) {
            socket->write(piece);
            state->countBody(exchange->path, piece.size());
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

// Writes header lines without ever sending the blank line, so the head never ends. Pacing works as
// in writeEndless, and the exchange is never finished.
void writeHeaderFlood(QTcpSocket* socket) {
    QByteArray piece;
    for (int line = 0; piece.size() < kEndlessPiece; ++line)
        piece += "X-Filler-" + QByteArray::number(line) + ": and more\r\n";
    auto pump = [=] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < kEndlessBuffered)
            socket->write(piece);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

// Each chunk is its length in hex, CR LF, the data and CR LF, and a zero-length chunk closes the
// body. For example, "hello" with chunkBytes 2 gives "2\r\nhe\r\n2\r\nll\r\n1\r\no\r\n0\r\n\r\n".
// answer() calls this only with chunkBytes above 0.
QByteArray chunkedBody(const QByteArray& body, int chunkBytes) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += chunkBytes) {
        const QByteArray piece = body.mid(at, chunkBytes);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

void answer(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange,
            const std::shared_ptr<HttpServer::State>& state, const QByteArray& method,
            const HttpAnswer& answer) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                      reasonPhrase(answer.status) + "\r\n";
    if (answer.headerFlood) {
        socket->write(head);
        writeHeaderFlood(socket);
        return;
    }
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    // endless overrides chunkBytes, and neither endless nor chunked output sends a Content-Length;
    // sendContentLength false leaves it out of plain answers too.
    const bool chunked = answer.chunkBytes > 0 && !answer.endless;
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (answer.sendContentLength && !answer.endless)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // A HEAD answer keeps the head, including the Content-Length of the full body, but sends no
    // body.
    QByteArray body = method == "HEAD" ? QByteArray() : answer.body;
    if (chunked && method != "HEAD")
        body = chunkedBody(body, answer.chunkBytes);
    // The cut is applied after chunk framing, while Content-Length still names the full body, so
    // the answer ends short of what it announced.
    if (answer.closeAfterBodyBytes >= 0)
        body.truncate(answer.closeAfterBodyBytes);

    socket->write(head);
    // Endless output takes precedence over trickling. An endless answer to HEAD falls through to
    // the trickle or plain branch with an empty body.
    if (method != "HEAD" && answer.endless) {
        writeEndless(socket, exchange, state, body);
    } else if (answer.trickleIntervalMs > 0) {
        writeTrickle(socket, exchange, state, body, answer.trickleIntervalMs);
    } else {
        socket->write(body);
        state->countBody(exchange->path, body.size());
        finish(socket, *exchange);
    }
}

// One connection: reads one request, answers it, closes.
void handleConnection(QTcpSocket* socket, const std::shared_ptr<HttpServer::State>& state) {
    auto exchange = std::make_shared<Exchange>();
    // Only answered exchanges were counted as in flight, so only they are counted out here.
    // deleteLater frees the socket once the signal has returned.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, state, exchange] {
        if (exchange->answered)
            state->closed(exchange->complete);
        socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state, exchange] {
        QByteArray& buffer = exchange->buffer;
        buffer.append(socket->readAll());
        // Later bytes are still read but never parsed: each connection carries one request.
        if (exchange->answered)
            return;
        if (!state->tls && !buffer.isEmpty() && buffer.at(0) == '\x16') {
            // A TLS ClientHello sent to the plain server: the client asked for https.
            {
                QMutexLocker lock(&state->mutex);
                ++state->tlsAttempts;
            }
            socket->abort();
            return;
        }
        // Without a complete head, the handler waits for more bytes, and it drops the connection
        // once more than kMaxHead bytes have come without a blank line.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > kMaxHead)
                socket->abort();
            return;
        }
        HttpSeenRequest request;
        // Lines are split on LF and trimmed, so both CR LF and bare LF line ends parse. A line
        // whose ':' comes first or is missing is skipped.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // A missing or unreadable Content-Length gives 0, so a request without a body is answered
        // as soon as its head ends.
        const qint64 contentLength = request.header("Content-Length").toLongLong();
        // The whole body must be there: the head, the four bytes that end it, then contentLength
        // bytes.
        if (buffer.size() < headEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headEnd + 4, contentLength);
        exchange->answered = true;
        exchange->path = pathOf(request.target);

        // The answer is fixed at arrival, so a serve() call made while the answer is held or
        // delayed does not change it.
        const HttpAnswer canned = state->answerFor(request);
        // The guard becomes null if the socket was deleted before a held or delayed send runs, and
        // the send then does nothing.
        QPointer<QTcpSocket> guard(socket);
        auto send = [guard, exchange, state, method = request.method, canned] {
            if (!guard.isNull() && guard->state() == QAbstractSocket::ConnectedState)
                answer(guard, exchange, state, method, canned);
        };
        // The order is the quiet hold first, then the answer's own delayMs, then the write.
        state->release([guard, send, delay = canned.delayMs] {
            if (guard.isNull())
                return;
            if (delay > 0)
                QTimer::singleShot(delay, guard, send);
            else
                send();
        });
    });
}

} // namespace

class HttpServer::Thread : public QThread {
public:
    Thread(std::shared_ptr<State> state, QString certificatePem, QString keyPem)
        : m_state(std::move(state)), m_certificate(std::move(certificatePem)),
          m_key(std::move(keyPem)) {}

    // Blocks until run() has tried to listen and returns 0 if listening failed; later calls return
    // at once.
    quint16 waitForPort() {
        QMutexLocker lock(&m_mutex);
        while (!m_started)
            m_ready.wait(&m_mutex);
        return m_port;
    }

protected:
    void run() override {
        // The server is created inside run, so it and its sockets belong to this thread, and this
        // thread's event loop delivers their signals.
        std::unique_ptr<QTcpServer> server;
        if (m_certificate.isEmpty()) {
            server = std::make_unique<QTcpServer>();
        } else {
            auto tlsServer = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificateChain(QSslCertificate::fromPath(m_certificate));
            QFile keyFile(m_key);
            if (keyFile.open(QIODevice::ReadOnly))
                config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
            // The server does not ask clients for certificates.
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            tlsServer->setSslConfiguration(config);
            server = std::move(tlsServer);
        }
        QTcpServer* raw = server.get();
        std::shared_ptr<State> state = m_state;
        // The timer lives on this stack for the whole event loop. State only points at it, which
        // is why the pointer is cleared before run returns.
        QTimer holdTimer;
        holdTimer.setSingleShot(true);
        QObject::connect(&holdTimer, &QTimer::timeout, &holdTimer,
                         [state] { state->releaseHeld(); });
        state->holdTimer = &holdTimer;
        QObject::connect(raw, &QTcpServer::pendingConnectionAvailable, raw, [raw, state] {
            while (QTcpSocket* socket = raw->nextPendingConnection())
                handleConnection(socket, state);
        });
        // Port 0 lets the system pick a free port, which serverPort then reports.
        const bool listening = server->listen(QHostAddress::LocalHost, 0);
        {
            QMutexLocker lock(&m_mutex);
            m_port = listening ? server->serverPort() : 0;
            m_started = true;
            m_ready.wakeAll();
        }
        if (listening)
            exec();
        // exec returns after the destructor's quit(). Sends still held are then dropped unsent,
        // and the server is destroyed in its own thread.
        state->holdTimer = nullptr;
        state->held.clear();
        server.reset();
    }

private:
    std::shared_ptr<State> m_state;
    QString m_certificate;
    QString m_key;
    QMutex m_mutex;
    QWaitCondition m_ready;
    quint16 m_port = 0;
    bool m_started = false;
};

HttpServer::HttpServer() : HttpServer(QString(), QString()) {}

HttpServer::HttpServer(const QString& certificatePem, const QString& keyPem)
    : m_state(std::make_shared<State>()), m_tls(!certificatePem.isEmpty()) {
    // Clearing the proxy variables first means no client in this process picks up a proxy for the
    // loopback requests.
    clearProxyEnvironment();
    m_state->tls = m_tls;
    m_thread = std::make_unique<Thread>(m_state, certificatePem, keyPem);
    m_thread->start();
    // Waiting here means port() and url() are valid as soon as the constructor returns.
    m_thread->waitForPort();
}

HttpServer::~HttpServer() {
    // quit() ends exec() in run, and wait() joins the thread before the members are destroyed.
    m_thread->quit();
    m_thread->wait();
}

quint16 HttpServer::port() const {
    return m_thread->waitForPort();
}

QString HttpServer::url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(path);
}

// Replaces any earlier answer for the path and applies to requests that arrive after this call.
void HttpServer::serve(const QByteArray& path, const HttpAnswer& answer) {
    QMutexLocker lock(&m_state->mutex);
    m_state->answers[path] = answer;
}

void HttpServer::redirect(const QByteArray& path, const QByteArray& location, int status) {
    HttpAnswer answer;
    answer.status = status;
    // The redirect has no body; its status defaults to 302.
    answer.headers = {{"Location", location}};
    serve(path, answer);
}

int HttpServer::hits(const QByteArray& path) const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->hits.value(path);
}

QList<HttpSeenRequest> HttpServer::requests() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

int HttpServer::tlsAttempts() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->tlsAttempts;
}

qint64 HttpServer::bodyBytesSent(const QByteArray& path) const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->bodyBytes.value(path);
}

int HttpServer::requestsInFlight() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->inFlight;
}

int HttpServer::maxRequestsInFlight() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->maxInFlight;
}

int HttpServer::abandonedRequests() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->abandoned;
}

namespace {

// Polls `done` until it holds or `timeoutMs` has passed. The server runs in its own thread; the
// caller's thread only looks.
bool pollUntil(const std::function<bool()>& done, int timeoutMs) {
    // done is tested before the clock, so a condition that already holds returns true at once,
    // even with timeoutMs 0.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

bool HttpServer::waitUntilIdle(int timeoutMs) const {
    return pollUntil([this] { return requestsInFlight() == 0; }, timeoutMs);
}

bool HttpServer::waitForHits(const QByteArray& path, int count, int timeoutMs) const {
    return pollUntil([&] { return hits(path) >= count; }, timeoutMs);
}

void HttpServer::forgetRequests() {
    QMutexLocker lock(&m_state->mutex);
    m_state->requests.clear();
    m_state->hits.clear();
    m_state->bodyBytes.clear();
    // maxInFlight restarts from the connections still open rather than from 0. inFlight is left
    // alone because those connections will still call closed().
    m_state->maxInFlight = m_state->inFlight;
    m_state->abandoned = 0;
}

void HttpServer::holdAnswersUntilQuiet(int quietMs) {
    QMutexLocker lock(&m_state->mutex);
    m_state->quietMs = quietMs;
}

QByteArray HttpServer::deflate(const QByteArray& data, int level) {
    // qCompress puts the length in front of a zlib stream.
    return qCompress(data, level).mid(4);
}

QByteArray HttpServer::gzip(const QByteArray& data, int level) {
    const QByteArray zlib = deflate(data, level);
    // The raw deflate data sits between the two-byte zlib header and the Adler-32 trailer.
    const QByteArray raw = zlib.mid(2, zlib.size() - 6);
    // The header is fixed, so the same input and level always give the same bytes.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out.append(raw);
    appendLittleEndian32(out, crc32(data));
    // The length goes into the trailer as a 32-bit value, after the CRC.
    appendLittleEndian32(out, quint32(data.size()));
    return out;
}

void clearProxyEnvironment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

} // namespace zeft::test
