#include "UpdateDriver.h"

#include <QDir>
#include <QFileInfo>

#include "bbs/BbsLock.h"
#include "bbs/DatabaseRebuild.h"
#include "common/Failure.h"
#include "common/FileUtils.h"
#include "common/RunState.h"
#include "common/TextUtils.h"
#include "content/ItemTable.h"
#include "content/Rss.h"
#include "feedlist/FeedList.h"
#include "feedlist/SettingsFile.h"
#include "update/FeedFetch.h"

namespace zeft {

namespace {

// Locks the main window against the operator for as long as the update works: no second update,
// no closing, no feed list editing, and the busy pointer says why.
void lockWindow(UpdateView& view, bool locked) {
    runState().isBusy = locked;
    view.setControlsEnabled(!locked);
    view.setBusyPointer(locked);
}

} // namespace

UpdateOutcome runUpdate(UpdateView& view, const UpdateSettings& settings) {
    const FetchSettings& fetch = settings.fetch;
    bool allRebuilt = true;
    bool busy = false;
    bool locked = false;
    BbsUpdateLock bbsLock;
    const bool completed = runReported(
        QStringLiteral("UpdateFeeds"),
        [&] {
            view.setUpdateStatus(QString());
            view.setCurrentFeed(QString());
            const QString path = feedListPath();
            // A SYSPATHS.CFG that could not be read whole names no directory to work in.
            if (path.isEmpty())
                throw ZeftError(QStringLiteral("SYSPATHS.CFG names no usable directory for %1")
                                    .arg(QString::fromLatin1(kFeedListFile)));
            if (!FileExists(path, false))
                return;
            // A FIFO in its place would read as an empty list: nothing imported, and no word.
            if (!QFileInfo(path).isFile())
                throw ZeftError(QStringLiteral("%1 is not a regular file").arg(path));

            view.setUpdateStatus(QStringLiteral("Initializing..."));
            locked = true;
            lockWindow(view, true);
            // Read once: the option cannot change while the window is locked.
            RebuildOptions rebuild;
            rebuild.useCurrentDate = view.useCurrentDateAndTime();
            rebuild.rendering = LoadMessageRendering();
            const bool readable = rebuild.rendering == MessageRendering::Readable;
            if (bbsLock.acquire(QDir::currentPath(), settings.lockWaitMs) ==
                BbsUpdateLock::Result::Busy) {
                busy = true;
                throw ZeftError(QStringLiteral("Another update is running in this BBS (%1 is "
                                               "held); nothing was imported.")
                                    .arg(QString::fromLatin1(kBbsLockName)));
            }

            const QStringList entries =
                SplitToArray(QStringLiteral(";"), ReadSetting(QStringLiteral("Feeds"), path), 0, 0);
            QList<FeedEntryParts> feeds;
            QStringList urls;
            for (const FeedEntry& entry : entries) {
                feeds.append(splitFeedEntry(entry));
                urls.append(feeds.last().url);
            }
            // Whatever happens to their feeds, no database stays half replaced.
            for (const FeedEntryParts& feed : feeds)
                RepairDatabase(feed.database);
            // Requests still in flight when the update ends early die with the queue.
            FeedFetchQueue documents(urls, fetch.inFlight, fetch.timeLimit);
            for (qsizetype index = 0; index < feeds.size(); ++index) {
                const FeedEntryParts& feed = feeds.at(index);
                view.setUpdateStatus(QStringLiteral("Retrieving feed..."));
                view.setCurrentFeed(feed.url);
                view.repaintNow();
                // Its tabs come as ordinary spaces, as the extraction reads them.
                FeedDocument document = documents.takeNext();

                // Nothing of the previous feed may reach this feed's database.
                ItemTable table;
                view.setUpdateStatus(QStringLiteral("Parsing information..."));
                view.repaintNow();
                ParseRSS(document.text, table, runState().maxPosts, document.url, readable);
                // The table keeps the document (shared, not copied) and converts each value when
                // the rebuild reaches it; nothing else holds on to it.
                document.text = QString();

                view.setUpdateStatus(QStringLiteral("Building database..."));
                view.repaintNow();
                const bool rebuilt = AddToDatabase(feed.database, table, rebuild);
                // An empty piece (";;" in a hand-edited list, or an empty list) names no feed.
                if (!rebuilt && !trimSpaces(entries.at(index)).isEmpty())
                    allRebuilt = false;
            }

            view.setUpdateStatus(QStringLiteral("Finished"));
            view.setCurrentFeed(QString());
            lockWindow(view, false);
            locked = false;
        },
        [&] {
            // A failure must not leave the window locked for good: it could never be closed.
            if (!locked)
                return;
            runSilent([&] { lockWindow(view, false); });
            runState().isBusy = false;
        });
    if (busy)
        return UpdateOutcome::BbsBusy;
    return completed && allRebuilt ? UpdateOutcome::AllRebuilt : UpdateOutcome::NotAllRebuilt;
}

bool UpdateFeeds(UpdateView& view, const FetchSettings& fetch) {
    return runUpdate(view, UpdateSettings{fetch, 0}) == UpdateOutcome::AllRebuilt;
}

} // namespace zeft
