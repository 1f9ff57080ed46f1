#include "FeedFetch.h"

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

std::unique_ptr<PendingHtmlSource> startFeedFetch(const QString& url) {
    HtmlSourceOptions options;
    options.method = QStringLiteral("GET");
    options.timeLimit = kFeedTimeLimit;
    options.productToken = QStringLiteral("ZEFT/") + runState().appVersion;
    return std::make_unique<PendingHtmlSource>(completeFeedUrl(url), options);
}

QString feedText(PendingHtmlSource& fetch) {
    const HtmlSourceAnswer answer = fetch.wait();
    return answer.ok ? trimSpaces(answer.result) : QString();
}

QString GetUrl(const QString& url) {
    QString text;
    runReported(QStringLiteral("GetUrl"), [&] {
        const auto fetch = startFeedFetch(url);
        text = feedText(*fetch);
    });
    return text;
}

} // namespace zeft
