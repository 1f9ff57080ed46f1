#include "MessagesAhead.h"

#include <chrono>
#include <utility>

#include "common/CodePage.h"
#include "common/EventLoop.h"

namespace zeft {

MessagesAhead::MessagesAhead(int lastRow, std::vector<qsizetype> sizes, Make make,
                             bool secondThread)
    : m_sizes(std::move(sizes)), m_make(std::move(make)), m_slots(size_t(lastRow) + 1),
      m_cursor(lastRow) {
    if (secondThread && lastRow >= 2)
        m_thread = std::thread([this] { work(); });
}

MessagesAhead::~MessagesAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// The next row to make ahead, marked as being made, or 0 when there is none for now: every row
// is taken, being made or large, or the budget is spent. Called with the lock held.
int MessagesAhead::claim() {
    for (; m_cursor >= 1; --m_cursor) {
        const int row = m_cursor;
        if (m_slots[size_t(row)].state != State::Open || m_sizes[size_t(row)] > kLargeRow)
            continue;
        if (m_aheadSize > 0 && m_aheadSize + m_sizes[size_t(row)] > kAheadBudget)
            return 0;
        --m_cursor;
        m_slots[size_t(row)].state = State::Making;
        m_aheadSize += m_sizes[size_t(row)];
        return row;
    }
    return 0;
}

// Makes row `row` (claimed) with the lock let go meanwhile, keeping what its making reported.
void MessagesAhead::makeAhead(std::unique_lock<std::mutex>& lock, int row) {
    lock.unlock();
    Slot done;
    {
        FailureHold hold;
        try {
            QByteArray text;
            done.made.header =
                m_make(row, [&text](QStringView piece) { text += encodeCodePage(piece); });
            done.made.text = std::move(text);
        } catch (...) {
            done.failure = std::current_exception();
        }
        done.held = hold.take();
    }
    done.state = State::Made;
    lock.lock();
    m_slots[size_t(row)] = std::move(done);
    m_changed.notify_all();
}

void MessagesAhead::work() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (const int row = claim()) {
            makeAhead(lock, row);
            continue;
        }
        if (m_cursor < 1)
            return;
        m_changed.wait(lock);
    }
}

std::optional<MadeMessage> MessagesAhead::take(int row) {
    std::unique_lock lock(m_mutex);
    Slot& slot = m_slots.at(size_t(row));
    while (true) {
        switch (slot.state) {
        case State::Open:
        case State::InTurn:
            slot.state = State::InTurn;
            return std::nullopt;
        case State::Made: {
            Slot done = std::exchange(slot, Slot{State::InTurn, {}, {}, {}});
            m_aheadSize -= m_sizes[size_t(row)];
            lock.unlock();
            m_changed.notify_all();
            FailureHold::replay(done.held);
            if (done.failure)
                std::rethrow_exception(done.failure);
            return std::move(done.made);
        }
        case State::Making:
            // The second thread is at it: rather than wait, make one further on.
            if (const int other = claim()) {
                makeAhead(lock, other);
                continue;
            }
            // Nothing left to make: wait, keeping the window alive.
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
            lock.unlock();
            yieldBetweenSteps();
            lock.lock();
            continue;
        }
    }
}

} // namespace zeft
