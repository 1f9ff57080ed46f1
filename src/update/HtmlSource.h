#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace zeft {

// The fixed cache header: servers that honour it answer 304 for nothing newer than 2000, which
// counts as a failed fetch, so in practice every feed is sent in full.
inline constexpr auto kIfModifiedSince = "Sat, 1 Jan 2000 00:00:00 GMT";
// Seconds a request may take when the caller asks for less than one.
inline constexpr int kDefaultTimeLimit = 10;
// A decompressed body larger than this ends the request as a failure.
inline constexpr qint64 kMaxAnswerBytes = 32LL * 1024 * 1024;
// Redirects followed per request; never from https to http, never to another scheme.
inline constexpr int kMaxRedirects = 5;

// Error numbers of failures that are not the network library's own.
inline constexpr int kErrorNoUrl = -1;
inline constexpr int kErrorTooLarge = -2;
inline constexpr int kErrorTimedOut = -3;
inline constexpr int kErrorSchemeRefused = -4;
// A gzip or deflate body whose stream stops before its end, or that is no such stream at all:
// the document is not whole, even when the HTTP framing around it was.
inline constexpr int kErrorPackingCutOff = -7;
inline constexpr int kErrorPackingDamaged = -8;

// What one request asks for, besides its URL.
struct HtmlSourceOptions {
    QString method;  // trimmed and upper-cased; "" means GET
    QByteArray body; // sent with the request
    QString user;    // credentials offered when the server asks
    QString password;
    bool asXml = false;                // the answer must be a well-formed XML document
    int timeLimit = kDefaultTimeLimit; // whole seconds; below 1 means the default
    bool noIfModifiedSince = false;
    QString productToken; // "" sends no User-Agent of the program's own
    // The text as the feed extraction reads it: trimmed of spaces, then every tab a space.
    bool asFeedDocument = false;
};

// What came back. `ok` only for an answer with a status of 200..299 whose body was read whole.
struct HtmlSourceAnswer {
    bool ok = false;
    QString result;
    // Where the answer finally came from, after redirects; set with `ok`.
    QString finalUrl;
    // 0 and "" for an answer outside 200..299; set when the request itself failed.
    int errorNumber = 0;
    QString errorDescription;
};

// One request that runs while the caller does other work: it is sent when the object is made
// and wait() collects the answer. Its time limit counts from then, but only the time this thread
// spends waiting for answers (in wait() of this or any other request): time the caller spends
// busy elsewhere, reading nothing, is not held against it. The request is aborted and released
// when the object dies, on every path.
class PendingHtmlSource {
public:
    PendingHtmlSource(const QString& url, const HtmlSourceOptions& options);
    ~PendingHtmlSource();
    PendingHtmlSource(const PendingHtmlSource&) = delete;
    PendingHtmlSource& operator=(const PendingHtmlSource&) = delete;

    // Waits until the answer is complete or the time limit is used up, letting the window system
    // run all the while, then gives the answer and releases the request. Later calls return the
    // same answer at once.
    HtmlSourceAnswer wait();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// One request, waited for at once: true when an answer of 200..299 was received and stored in
// `result`. Never throws.
bool GetHtmlSource(const QString& url, QString& result, const QString& method,
                   const QByteArray& body, const QString& user, const QString& password, bool asXml,
                   int& errorNumber, QString& errorDescription, int timeLimit,
                   bool noIfModifiedSince, const QString& productToken);

// The answer's text: decoded by what the answer declares (see decodeAnswerText) and cut before
// the first NUL character.
QString BytesToText(const QByteArray& bytes, const QByteArray& contentType = {});

// The operating system as the User-Agent names it: kernel type and version, "Linux 6.1".
QString GetOSVersionName();

} // namespace zeft
