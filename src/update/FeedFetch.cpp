/*
 * Fetches feed documents over HTTP through PendingHtmlSource. startFeedFetch completes the
 * address, builds GET options and starts a request; feedDocument and fetchedDocument wait for it
 * and turn any failure into an empty FeedDocument. FeedFetchQueue keeps requests for the next list
 * entries started ahead in a deque and hands their documents out in list order.
 */
#include "FeedFetch.h"

#include <algorithm>
#include <utility>

#include "common/Failure.h"
#include "common/RunState.h"
#include "common/TextUtils.h"

namespace zeft {

QString completeFeedUrl(const QString& url) {
    const QString trimmed = trimSpaces(url);
    if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return trimmed;
    return QStringLiteral("http://") + trimmed;
}

std::unique_ptr<PendingHtmlSource> startFeedFetch(const QString& url, int timeLimit,
                                                  bool asDocument) {
    HtmlSourceOptions options;
    options.method = QStringLiteral("GET");
    options.timeLimit = timeLimit;
    options.asFeedDocument = asDocument;
    options.productToken = QStringLiteral("ZEFT/") + runState().appVersion;
    return std::make_unique<PendingHtmlSource>(completeFeedUrl(url), options);
}

QString feedText(PendingHtmlSource& fetch) {
    return feedDocument(fetch).text;
}

FeedDocument feedDocument(PendingHtmlSource& fetch) {
    const HtmlSourceAnswer answer = fetch.wait();
    if (!answer.ok)
        return {};
    // Only this path trims here; fetchedDocument relies on asFeedDocument having trimmed the text
    // while it was decoded.
    return FeedDocument{trimSpaces(answer.result), answer.finalUrl};
}

FeedDocument fetchedDocument(PendingHtmlSource& fetch) {
    const HtmlSourceAnswer answer = fetch.wait();
    if (!answer.ok)
        return {};
    return FeedDocument{answer.result, answer.finalUrl};
}

QString GetUrl(const QString& url) {
    return reportedOr(QStringLiteral("GetUrl"), QString(),
                      [&] { return feedText(*startFeedFetch(url)); });
}

FeedFetchQueue::FeedFetchQueue(QStringList urls, int inFlight, int timeLimit)
    : m_urls(std::move(urls)), m_inFlight(std::max(inFlight, 1)), m_timeLimit(timeLimit) {}

void FeedFetchQueue::startAhead() {
    // m_taken plus the pending count is the index of the next unstarted address; e.g. 10
    // addresses, 3 taken, 5 pending, limit 8: addresses 8 and 9 are started.
    while (std::ssize(m_pending) < m_inFlight && m_taken + std::ssize(m_pending) < m_urls.size()) {
        const QString& url = m_urls.at(m_taken + std::ssize(m_pending));
        // A start that throws leaves a null entry, so later requests keep their list positions.
        m_pending.push_back(reportedOr(QStringLiteral("GetUrl"),
                                       std::unique_ptr<PendingHtmlSource>(),
                                       [&] { return startFeedFetch(url, m_timeLimit, true); }));
    }
}

FeedDocument FeedFetchQueue::takeNext() {
    // Topping up before taking counts the request being collected against m_inFlight.
    startAhead();
    if (m_pending.empty())
        return {};
    const std::unique_ptr<PendingHtmlSource> fetch = std::move(m_pending.front());
    m_pending.pop_front();
    ++m_taken;
    if (fetch == nullptr)
        return {};
    return reportedOr(QStringLiteral("GetUrl"), FeedDocument{},
                      [&] { return fetchedDocument(*fetch); });
}

} // namespace zeft
