#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

#include "update/HtmlSource.h"

namespace zeft {

// The seconds one feed may take to answer, counted from its own request, in time the program
// spends waiting for answers (see PendingHtmlSource).
inline constexpr int kFeedTimeLimit = 10;
// Feed requests an update keeps in flight at once. Each may hold a body of up to
// kMaxAnswerBytes while it waits for its turn, so this also bounds the update's memory.
inline constexpr int kFeedsInFlight = 8;

// The address a feed entry is fetched from: trimmed of spaces, and with "http://" in front unless
// it begins with "http://" or "https://" (in any letter case). An address of any other scheme
// gets the prefix as well, so nothing but http and https is ever fetched.
QString completeFeedUrl(const QString& url);

// Starts fetching one feed document; it runs while the caller goes on. Collect it with feedText.
// With `asDocument` its text comes as FeedFetchQueue hands it out (collect it with
// fetchedDocument).
std::unique_ptr<PendingHtmlSource>
startFeedFetch(const QString& url, int timeLimit = kFeedTimeLimit, bool asDocument = false);

// Waits for a started fetch: the document text trimmed of spaces, or "" when it failed for any
// reason (silently). Never throws.
QString feedText(PendingHtmlSource& fetch);

// A fetched feed document and the address it finally came from (after redirects), against
// which its relative links are read. Both "" when the fetch failed.
struct FeedDocument {
    QString text;
    QString url;
};
FeedDocument feedDocument(PendingHtmlSource& fetch);
// The same for a fetch started with `asDocument`, whose text needs no more trimming.
FeedDocument fetchedDocument(PendingHtmlSource& fetch);

// Fetches one feed document and waits for it: the text trimmed of spaces, or "" on any failure.
// Never throws; a failure of its own is reported under "GetUrl".
QString GetUrl(const QString& url);

// The documents of a list of feeds, handed out strictly in list order while the next ones are
// already being fetched: up to `inFlight` requests exist at once, the one being collected
// included, so that with 1 each feed is asked for only when its turn comes. Requests still in
// flight are aborted when the object dies.
class FeedFetchQueue {
public:
    FeedFetchQueue(QStringList urls, int inFlight = kFeedsInFlight, int timeLimit = kFeedTimeLimit);
    FeedFetchQueue(const FeedFetchQueue&) = delete;
    FeedFetchQueue& operator=(const FeedFetchQueue&) = delete;

    // The document of the next feed of the list, as GetUrl gives it but with every tab a space,
    // as the extraction reads it (made while the text arrives). Never throws; a failure of its
    // own is reported under "GetUrl".
    FeedDocument takeNext();

private:
    void startAhead();

    QStringList m_urls;
    int m_inFlight;
    int m_timeLimit;
    qsizetype m_taken = 0;
    // The requests of the feeds from m_taken on, in list order; null where starting one failed.
    std::deque<std::unique_ptr<PendingHtmlSource>> m_pending;
};

} // namespace zeft
