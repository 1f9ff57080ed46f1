#pragma once

#include "update/FeedFetch.h"
#include "update/UpdateView.h"

namespace zeft {

// How an update fetches: the program always runs with the defaults; tests and measurements ask
// for one request at a time, or for a shorter time limit.
struct FetchSettings {
    int inFlight = kFeedsInFlight;  // requests at once, the feed being waited for included
    int timeLimit = kFeedTimeLimit; // seconds per request, from its own start
};

// One complete update: every feed of ZEFT.DAT in list order is fetched, extracted and rebuilt
// into its message database, with the progress shown on `view`. The documents of the next feeds
// are fetched while the earlier ones are rebuilt, but each database is rebuilt in list order,
// so the files come out as if every feed were fetched only at its turn. Never throws. Returns
// true when every listed feed was rebuilt, or when there was nothing to do; false when at least
// one was not.
bool UpdateFeeds(UpdateView& view, const FetchSettings& fetch = {});

} // namespace zeft
