#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>

namespace zeft::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One canned answer of the loopback server.
struct HttpAnswer {
    int status = 200;
    HttpHeaders headers; // sent as given, before Content-Length and Connection
    QByteArray body;
    int delayMs = 0; // the answer waits this long after the request arrived
    bool sendContentLength = true;
    // Headers the endpoint insists on: a request without exactly these values gets 400.
    HttpHeaders requiredHeaders;
    // With a Content-Length of the whole body, the connection closes after this many body bytes
    // (a server that dies in the middle of the answer); -1 sends everything.
    qint64 closeAfterBodyBytes = -1;
    // Above 0, the body goes out one byte per this many milliseconds (a server that sends a byte
    // a second), and the connection closes after the last one.
    int trickleIntervalMs = 0;
    // After the body, filler items for as long as the client reads, without a Content-Length.
    // The server only writes as fast as the client takes the bytes.
    bool endless = false;
    // The body goes out with Transfer-Encoding: chunked, in pieces of this many bytes, ended by
    // the last chunk; no Content-Length. 0: not chunked.
    int chunkBytes = 0;
    // After the status line, header lines without end, for as long as the client reads (a server
    // that never finishes its head). The server only writes as fast as the client takes them.
    bool headerFlood = false;
};

// One request as the server received it.
struct HttpSeenRequest {
    QByteArray method;
    QByteArray target;
    HttpHeaders headers;
    QByteArray body;
    // The value of the header `name` (any letter case); "" when it was not sent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, running in a thread of its own so
// that it answers also while the test blocks (waiting for a child process, say). Paths without a
// canned answer get 404. Every connection is closed after its answer.
class HttpServer {
public:
    // Plain HTTP.
    HttpServer();
    // HTTPS with the given PEM certificate chain and key.
    HttpServer(const QString& certificatePem, const QString& keyPem);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    QString url(const QString& path) const;

    void serve(const QByteArray& path, const HttpAnswer& answer);
    void redirect(const QByteArray& path, const QByteArray& location, int status = 302);

    // Requests received for `path` (by their target without the query).
    int hits(const QByteArray& path) const;
    QList<HttpSeenRequest> requests() const;
    // Connections to the plain server that opened with a TLS handshake instead of a request.
    int tlsAttempts() const;
    // Body bytes written for `path`, over all its requests.
    qint64 bodyBytesSent(const QByteArray& path) const;

    // Requests in flight: arrived whole, connection not yet closed. The most there were at once
    // is what shows whether a client asks for several documents together.
    int requestsInFlight() const;
    int maxRequestsInFlight() const;
    // Requests whose connection the client closed before the whole answer was out.
    int abandonedRequests() const;
    // Waits (bounded by `timeoutMs`) until no request is in flight; true when none is.
    bool waitUntilIdle(int timeoutMs = 10000) const;
    // Waits (bounded by `timeoutMs`) until `path` was asked for `count` times; true when it was.
    bool waitForHits(const QByteArray& path, int count, int timeoutMs = 10000) const;

    // Every answer is held back until no new request has arrived for `quietMs` (0: off), and
    // then waits its own delay. A client that asks for several documents at once gets all of its
    // requests in flight together, however slowly its requests trickle in.
    void holdAnswersUntilQuiet(int quietMs);

    // Forgets the requests seen so far: hits, bytes, the in-flight record. Answers stay.
    void forgetRequests();

    // Content-Encoding bodies: gzip, and "deflate" as HTTP means it (a zlib stream).
    static QByteArray gzip(const QByteArray& data, int level = 9);
    static QByteArray deflate(const QByteArray& data, int level = 9);

    struct State;

private:
    std::shared_ptr<State> m_state;
    class Thread;
    std::unique_ptr<Thread> m_thread;
    bool m_tls = false;
};

// Clears the proxy variables of this process, so that loopback requests never leave the machine.
void clearProxyEnvironment();

} // namespace zeft::test
