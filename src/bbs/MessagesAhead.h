#pragma once

#include <QByteArray>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "MessageText.h"
#include "common/Failure.h"

namespace zeft {

// A message made before its turn: the header's texts (none when the item gives no message) and
// the text, already in the BBS code page.
struct MadeMessage {
    std::optional<HeaderTexts> header;
    QByteArray text;
};

// Makes a rebuild's messages ahead of their writing, on a second thread, and on the writing
// thread while it waits for that one, so that both cores work on a feed of many items. The
// messages are still written one by one and in order, with the bytes each would have had if
// it had been made in its turn, and the failures met making one are reported when its turn
// comes, as if it had been made then.
//
// A large item is never made ahead: its message is made in its turn, piece by piece, so that it
// is never held whole. Nor are more small ones at once than kAheadBudget units of their raw text.
class MessagesAhead {
public:
    // Makes row `row`'s message, handing its text to the sink, and is done with the row. Returns
    // the header's texts, or none when the row gives no message.
    using Make = std::function<std::optional<HeaderTexts>(int row, const TextSink& sink)>;

    // Rows are written from `lastRow` down to 1; `sizes[row]` is the size of row `row`
    // (ItemTable::rowSize). Without `secondThread` nothing is made ahead.
    MessagesAhead(int lastRow, std::vector<qsizetype> sizes, Make make, bool secondThread);
    ~MessagesAhead();
    MessagesAhead(const MessagesAhead&) = delete;
    MessagesAhead& operator=(const MessagesAhead&) = delete;

    // Row `row`'s message, `row` being the next in turn: the one made ahead, or none when the
    // caller is to make it now. Failures of making it ahead are reported now, in the order they
    // happened; a failure that ended the making is thrown again.
    std::optional<MadeMessage> take(int row);

    // Rows above this many units of raw text are large.
    static constexpr qsizetype kLargeRow = qsizetype(1) << 20;
    static constexpr qsizetype kAheadBudget = qsizetype(4) << 20;

private:
    enum class State { Open, Making, Made, InTurn };
    struct Slot {
        State state = State::Open;
        MadeMessage made;
        std::vector<FailureHold::Held> held;
        std::exception_ptr failure;
    };

    int claim();
    void makeAhead(std::unique_lock<std::mutex>& lock, int row);
    void work();

    const std::vector<qsizetype> m_sizes;
    const Make m_make;
    std::vector<Slot> m_slots; // by row; row 0 is unused
    int m_cursor;              // the next row to look at for making ahead
    qsizetype m_aheadSize = 0; // raw text of the rows claimed ahead and not yet taken
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

} // namespace zeft
