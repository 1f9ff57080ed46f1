#include "HtmlSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <utility>

#include "AnswerText.h"
#include "BodyInflater.h"
#include "common/EventLoop.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {

// The wait sleeps until an event arrives, but never longer than this, so that the time limit is
// noticed even when nothing happens at all.
constexpr int kTickMs = 50;
constexpr int kErrorInternal = -5;
constexpr int kErrorNotXml = -6;
// What the network library may read ahead of this program. Without a bound it reads on while the
// program is busy elsewhere (rebuilding another feed), and an endless answer would fill memory
// long before the size limit is looked at.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// Proxies come from the environment (http_proxy, https_proxy, no_proxy), the way the scheduler
// that starts a quiet update sets them.
class EnvironmentProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// The time this thread has spent waiting for answers, the only time in which it reads them. A
// request's time limit is counted on this clock rather than on the wall clock: while the program
// rebuilds one feed it reads nothing, and the network library holds back all but the read-ahead
// of every answer, so the feeds fetched ahead must not use up their time meanwhile. While the
// program waits for any one request, every request in flight is read and its time runs.
class WaitingClock {
public:
    qint64 now() const { return m_spent + (m_depth > 0 ? m_running.elapsed() : 0); }
    void enter() {
        if (m_depth++ == 0)
            m_running.start();
    }
    void leave() {
        if (--m_depth == 0)
            m_spent += m_running.elapsed();
    }

private:
    qint64 m_spent = 0;
    int m_depth = 0;
    QElapsedTimer m_running;
};

WaitingClock& waitingClock() {
    thread_local WaitingClock clock;
    return clock;
}

// Runs the waiting clock for as long as it lives.
class Waiting {
public:
    Waiting() { waitingClock().enter(); }
    ~Waiting() { waitingClock().leave(); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

// Lets go of the manager of a request that was given up, without waiting for it. A manager that
// dies waits up to five seconds for its own network thread to stop, and that thread cannot even
// be told to stop while a server keeps it busy: header lines without end are read in one go for
// as long as they come, and the request's abort waits behind them. So such a manager dies in a
// thread of its own, and the update goes on at once; the network library lets its thread go on
// by itself until the server stops sending.
void releaseInBackground(std::unique_ptr<QNetworkAccessManager> manager) {
    static QThread* const releaser = [] {
        // Never destroyed: it may still be waiting for a manager's thread when the program ends,
        // and a QThread must not be destroyed while it runs.
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("ZEFT manager release"));
        thread->start();
        return thread;
    }();
    QNetworkAccessManager* const released = manager.release();
    released->moveToThread(releaser);
    released->deleteLater();
}

HtmlSourceAnswer failed(int number, const QString& description) {
    HtmlSourceAnswer answer;
    answer.errorNumber = number;
    answer.errorDescription = description;
    return answer;
}

QString leadingDigits(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.left(end);
}

} // namespace

struct PendingHtmlSource::Impl {
    HtmlSourceAnswer answer;
    bool settled = false;
    bool replyFinished = false;
    bool tooLarge = false;
    bool packingKnown = false;
    bool asXml = false;
    bool asFeedDocument = false;
    int timeLimit = kDefaultTimeLimit;
    // The waiting clock when the request was sent.
    qint64 sentAt = 0;
    std::unique_ptr<QNetworkAccessManager> manager;
    QNetworkReply* reply = nullptr;
    QByteArray body;
    // Unpacks a gzip or deflate body as it arrives; null for a body sent as it is.
    std::unique_ptr<BodyInflater> inflater;
    // Turns the body into text as it grows; made with the first piece of the body.
    std::optional<AnswerTextDecoder> decoder;
    // Owns the connections to the reply, so that none outlives this request.
    QObject context;

    void start(const QString& url, const HtmlSourceOptions& options);
    void readAvailable();
    void refuseAsTooLarge();
    void settle();
    void release();
};

void PendingHtmlSource::Impl::start(const QString& url, const HtmlSourceOptions& options) {
    if (trimSpaces(url).isEmpty()) {
        answer = failed(kErrorNoUrl, QStringLiteral("No valid URL specified"));
        settled = true;
        return;
    }
    QString method = trimSpaces(options.method).toUpper();
    if (method.isEmpty())
        method = QStringLiteral("GET");
    asXml = options.asXml;
    asFeedDocument = options.asFeedDocument;
    timeLimit = options.timeLimit < 1 ? kDefaultTimeLimit : options.timeLimit;

    QUrl target(url, QUrl::TolerantMode);
    // The network library also reads local files and resources; a feed address never may.
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        answer = failed(kErrorSchemeRefused,
                        QStringLiteral("Only http and https addresses are fetched: %1").arg(url));
        settled = true;
        return;
    }
    if (!options.user.isEmpty()) {
        target.setUserName(options.user);
        target.setPassword(options.password);
    }

    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Asked for here rather than left to the network library, so that the body arrives as sent
    // and is unpacked by BodyInflater: only then is a stream that stops early noticed, and only
    // then does the program's own size limit, not the library's guess at a decompression bomb,
    // decide what is too large.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    if (!options.noIfModifiedSince)
        request.setRawHeader("If-Modified-Since", kIfModifiedSince);
    if (!options.productToken.isEmpty()) {
        const QString agent = options.productToken + QStringLiteral(" (compatible; ") +
                              GetOSVersionName() + QStringLiteral(")");
        request.setRawHeader("User-Agent", agent.toLatin1());
    }

    // A manager of its own: no connection, cookie or cache is carried from one feed to the next.
    manager = std::make_unique<QNetworkAccessManager>();
    manager->setProxyFactory(new EnvironmentProxyFactory);
    sentAt = waitingClock().now();
    if (method == QLatin1String("GET") && options.body.isEmpty())
        reply = manager->get(request);
    else
        reply = manager->sendCustomRequest(request, method.toLatin1(), options.body);
    reply->setReadBufferSize(kReadBufferBytes);
    QObject::connect(reply, &QNetworkReply::readyRead, &context, [this] { readAvailable(); });
    QObject::connect(reply, &QNetworkReply::finished, &context, [this] {
        readAvailable();
        replyFinished = true;
    });
}

void PendingHtmlSource::Impl::readAvailable() {
    if (reply == nullptr || tooLarge || reply->bytesAvailable() <= 0)
        return;
    if (!packingKnown) {
        // Only the final answer's body is ever handed over, never that of a redirect, so its
        // headers are the ones that say how the body is packed.
        packingKnown = true;
        const BodyPacking packing = packingOf(reply->rawHeader("Content-Encoding"));
        if (packing != BodyPacking::None)
            inflater = std::make_unique<BodyInflater>(packing, kMaxAnswerBytes);
        // The announced length is that of the packed body when there is an inflater.
        const qint64 announced =
            inflater == nullptr ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                : -1;
        decoder.emplace(reply->rawHeader("Content-Type"),
                        announced > 0 && announced <= kMaxAnswerBytes ? announced : -1,
                        asFeedDocument);
    }
    if (inflater == nullptr) {
        // The limit is on what the feed really holds, and the rest is never read into memory.
        const qint64 available = reply->bytesAvailable();
        if (body.size() + available > kMaxAnswerBytes) {
            refuseAsTooLarge();
            return;
        }
        // Read straight into the body, which gets its room once when the length is announced.
        if (body.isEmpty()) {
            const qint64 announced =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && announced <= kMaxAnswerBytes)
                body.reserve(qsizetype(announced));
        }
        const qsizetype old = body.size();
        if (body.capacity() < old + available)
            body.reserve(std::max<qsizetype>(
                old + available, std::min<qsizetype>(2 * body.capacity(), kMaxAnswerBytes)));
        body.resize(old + available);
        const qint64 read = reply->read(body.data() + old, available);
        body.truncate(old + std::max<qint64>(read, 0));
        decoder->add(body);
        return;
    }
    // At most the read-ahead of the network library at a time; the unpacked body never grows
    // past the limit, whatever one piece would unpack to.
    switch (inflater->feed(reply->readAll(), body)) {
    case BodyInflater::State::TooLarge:
        refuseAsTooLarge();
        break;
    case BodyInflater::State::Damaged:
        body = QByteArray();
        decoder.reset();
        reply->abort();
        break;
    default:
        decoder->add(body);
        break;
    }
}

void PendingHtmlSource::Impl::refuseAsTooLarge() {
    tooLarge = true;
    body = QByteArray();
    decoder.reset();
    reply->abort();
}

void PendingHtmlSource::Impl::settle() {
    if (!replyFinished) {
        answer =
            failed(kErrorTimedOut, QStringLiteral("No answer within %1 seconds").arg(timeLimit));
        return;
    }
    if (tooLarge) {
        answer = failed(kErrorTooLarge, QStringLiteral("The answer is larger than %1 MiB")
                                            .arg(kMaxAnswerBytes / (1024 * 1024)));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all: refused, unreachable, a bad certificate, a refused redirect.
        const int number =
            reply->error() == QNetworkReply::NoError ? kErrorInternal : int(reply->error());
        answer = failed(number, reply->errorString());
        return;
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        answer = HtmlSourceAnswer{};
        return;
    }
    if (inflater != nullptr && inflater->state() == BodyInflater::State::Damaged) {
        answer = failed(kErrorPackingDamaged,
                        QStringLiteral("The packed answer is damaged: %1").arg(inflater->damage()));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // A success status whose body broke off is no document.
        answer = failed(int(reply->error()), reply->errorString());
        return;
    }
    if (inflater != nullptr && inflater->state() != BodyInflater::State::Ended) {
        // All the bytes the server announced came, but the packed stream in them stops short.
        answer = failed(kErrorPackingCutOff,
                        QStringLiteral("The packed answer stops before the end of its stream"));
        return;
    }
    // An empty body never came through readAvailable.
    if (!decoder)
        decoder.emplace(reply->rawHeader("Content-Type"), -1, asFeedDocument);
    // The bytes go as soon as they are text: a large feed is never held twice over.
    const QString result = decoder->finish(std::exchange(body, QByteArray()));
    decoder.reset();
    if (asXml) {
        QXmlStreamReader reader(result);
        while (!reader.atEnd())
            reader.readNext();
        if (reader.hasError()) {
            answer = failed(kErrorNotXml, reader.errorString());
            return;
        }
    }
    answer = HtmlSourceAnswer{};
    answer.ok = true;
    answer.result = result;
    answer.finalUrl = reply->url().toString();
}

void PendingHtmlSource::Impl::release() {
    // A request given up while it still ran may have left the manager's thread reading.
    const bool givenUp = reply != nullptr && !replyFinished;
    if (reply != nullptr) {
        QObject::disconnect(reply, nullptr, &context, nullptr);
        if (reply->isRunning())
            reply->abort();
        delete reply;
        reply = nullptr;
    }
    if (givenUp && manager != nullptr)
        releaseInBackground(std::move(manager));
    manager.reset();
    body = QByteArray();
    decoder.reset();
    settled = true;
}

PendingHtmlSource::PendingHtmlSource(const QString& url, const HtmlSourceOptions& options)
    : m_impl(std::make_unique<Impl>()) {
    try {
        m_impl->start(url, options);
    } catch (...) {
        m_impl->answer = failed(kErrorInternal, currentExceptionDescription());
        m_impl->release();
    }
}

PendingHtmlSource::~PendingHtmlSource() {
    m_impl->release();
}

HtmlSourceAnswer PendingHtmlSource::wait() {
    Impl& impl = *m_impl;
    if (impl.settled)
        return impl.answer;
    try {
        const qint64 limitMs = qint64(impl.timeLimit) * 1000;
        const Waiting waiting;
        QTimer tick;
        tick.start(kTickMs);
        // At least one round, even when the time limit is used up already: an answer that came in
        // while the caller was busy with another feed is waiting in the event queue.
        do {
            yieldToWindowSystem();
            if (impl.replyFinished)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } while (!impl.replyFinished && waitingClock().now() - impl.sentAt < limitMs);
        impl.settle();
    } catch (...) {
        impl.answer = failed(kErrorInternal, currentExceptionDescription());
    }
    impl.release();
    return impl.answer;
}

bool GetHtmlSource(const QString& url, QString& result, const QString& method,
                   const QByteArray& body, const QString& user, const QString& password, bool asXml,
                   int& errorNumber, QString& errorDescription, int timeLimit,
                   bool noIfModifiedSince, const QString& productToken) {
    result.clear();
    errorNumber = 0;
    errorDescription.clear();
    HtmlSourceOptions options;
    options.method = method;
    options.body = body;
    options.user = user;
    options.password = password;
    options.asXml = asXml;
    options.timeLimit = timeLimit;
    options.noIfModifiedSince = noIfModifiedSince;
    options.productToken = productToken;
    PendingHtmlSource request(url, options);
    const HtmlSourceAnswer answer = request.wait();
    errorNumber = answer.errorNumber;
    errorDescription = answer.errorDescription;
    if (answer.ok)
        result = answer.result;
    return answer.ok;
}

QString BytesToText(const QByteArray& bytes, const QByteArray& contentType) {
    QString text = decodeAnswerText(bytes, contentType);
    cutAtFirstNul(text);
    return text;
}

QString GetOSVersionName() {
    const QString type = QSysInfo::kernelType();
    QString name;
    if (type == QLatin1String("linux"))
        name = QStringLiteral("Linux");
    else if (type == QLatin1String("winnt"))
        name = QStringLiteral("Windows NT");
    else if (type == QLatin1String("darwin"))
        name = QStringLiteral("Darwin");
    else if (!type.isEmpty())
        name = type.left(1).toUpper() + type.mid(1);
    else
        name = QStringLiteral("Unknown");
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    QString version = leadingDigits(parts.value(0));
    if (parts.size() > 1 && !leadingDigits(parts.at(1)).isEmpty())
        version += QLatin1Char('.') + leadingDigits(parts.at(1));
    return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
}

} // namespace zeft
