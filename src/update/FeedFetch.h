#pragma once

#include "update/HtmlSource.h"

#include <QString>

#include <memory>

namespace zeft {

// The seconds one feed may take to answer.
inline constexpr int kFeedTimeLimit = 10;

// The address a feed entry is fetched from: trimmed of spaces, and with "http://" in front unless
// it begins with "http://" or "https://" (in any letter case). An address of any other scheme
// gets the prefix as well, so nothing but http and https is ever fetched.
QString completeFeedUrl(const QString& url);

// Starts fetching one feed document; it runs while the caller goes on. Collect it with feedText.
std::unique_ptr<PendingHtmlSource> startFeedFetch(const QString& url);

// Waits for a started fetch: the document text trimmed of spaces, or "" when it failed for any
// reason (silently). Never throws.
QString feedText(PendingHtmlSource& fetch);

// Fetches one feed document and waits for it: the text trimmed of spaces, or "" on any failure.
// Never throws; a failure of its own is reported under "GetUrl".
QString GetUrl(const QString& url);

} // namespace zeft
