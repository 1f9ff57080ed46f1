#pragma once

#include "update/FeedFetch.h"
#include "update/UpdateView.h"

namespace zeft {

// How an update fetches: the program always runs with the defaults; tests and measurements ask
// for one request at a time, or for a shorter time limit.
struct FetchSettings {
    int inFlight = kFeedsInFlight;  // requests at once, the feed being waited for included
    int timeLimit = kFeedTimeLimit; // seconds per request, counted while the update waits
};

// How long a scheduled update waits for another update of the same BBS before it gives up: long
// enough for an ordinary update to end, short enough that runs started by a scheduler do not
// pile up behind one that is stuck.
inline constexpr int kQuietLockWaitMs = 10 * 60 * 1000;

struct UpdateSettings {
    FetchSettings fetch;
    int lockWaitMs = 0; // how long to wait for the BBS's lock; the window does not wait
};

enum class UpdateOutcome {
    AllRebuilt,    // every listed feed was rebuilt, or there was nothing to do
    NotAllRebuilt, // at least one feed was not rebuilt, or the update failed
    BbsBusy,       // another update holds the BBS: nothing was done
};

// One complete update: every feed of ZEFT.DAT in list order is fetched, extracted and rebuilt
// into its message database, with the progress shown on `view`. It holds the BBS's lock
// throughout; when another update holds it, the update is reported as a failure and does
// nothing. Before any fetch, every database of the list that a stopped run left half replaced
// is made whole. The documents of the next feeds are fetched while the earlier ones are
// rebuilt, but each database is rebuilt in list order, so the files come out as if every feed
// were fetched only at its turn. Never throws.
UpdateOutcome runUpdate(UpdateView& view, const UpdateSettings& settings);

// The update of the window's Update button: runUpdate without waiting for the BBS's lock. True
// when every listed feed was rebuilt, or when there was nothing to do.
bool UpdateFeeds(UpdateView& view, const FetchSettings& fetch = {});

} // namespace zeft
