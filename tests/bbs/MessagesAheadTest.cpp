#include "bbs/MessagesAhead.h"

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/CodePage.h"
#include "common/Failure.h"
#include "content/QStringPrinter.h"
#include "support/TestSupport.h"

namespace zeft {
namespace {

constexpr qsizetype kSmall = 1000;
constexpr qsizetype kLarge = MessagesAhead::kLargeRow + 1;

// A stand-in for the rebuild's message making: row r gives the text "message r" in two pieces,
// rows in `noMessage` give none, rows in `failing` report a failure and then throw. It records
// which thread made each row and checks that the rows made ahead and not yet taken never hold
// more than the budget.
class FakeRows {
public:
    FakeRows(std::vector<qsizetype> sizes, std::set<int> noMessage = {}, std::set<int> failing = {})
        : m_sizes(std::move(sizes)), m_noMessage(std::move(noMessage)),
          m_failing(std::move(failing)) {}

    MessagesAhead::Make make() {
        return [this](int row, const TextSink& sink) -> std::optional<HeaderTexts> {
            {
                const std::lock_guard lock(m_mutex);
                ++m_madeCount[row];
                m_madeBy[row] = std::this_thread::get_id();
                if (std::this_thread::get_id() != m_writer) {
                    m_ahead.insert(row);
                    qsizetype ahead = 0;
                    for (int r : m_ahead)
                        ahead += m_sizes[size_t(r)];
                    if (m_ahead.size() > 1 && ahead > MessagesAhead::kAheadBudget)
                        m_overBudget = true;
                }
            }
            if (m_failing.count(row)) {
                reportFailure(QStringLiteral("Row%1").arg(row), QStringLiteral("first"));
                reportFailure(QStringLiteral("Row%1").arg(row), QStringLiteral("second"));
                throw std::runtime_error("row failed");
            }
            if (m_noMessage.count(row))
                return std::nullopt;
            sink(u"message ");
            sink(QString::number(row));
            return HeaderTexts{QStringLiteral("subject %1").arg(row), false, {}};
        };
    }

    // What the rebuild does with row `row` in its turn.
    QByteArray write(MessagesAhead& ahead, int row) {
        std::optional<MadeMessage> made = ahead.take(row);
        {
            const std::lock_guard lock(m_mutex);
            m_ahead.erase(row);
        }
        QByteArray text;
        std::optional<HeaderTexts> header;
        if (made) {
            header = made->header;
            text = made->text;
        } else {
            header = make()(row, [&text](QStringView piece) { text += encodeCodePage(piece); });
        }
        return header ? header->subject.toLatin1() + "|" + text : QByteArray("none");
    }

    int lastRow() const { return int(m_sizes.size()) - 1; }
    const std::vector<qsizetype>& sizes() const { return m_sizes; }
    int madeCount(int row) const { return m_madeCount.count(row) ? m_madeCount.at(row) : 0; }
    std::thread::id madeBy(int row) const { return m_madeBy.at(row); }
    bool overBudget() const { return m_overBudget; }

private:
    const std::vector<qsizetype> m_sizes;
    const std::set<int> m_noMessage;
    const std::set<int> m_failing;
    const std::thread::id m_writer = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    std::map<int, int> m_madeCount;
    std::map<int, std::thread::id> m_madeBy;
    std::set<int> m_ahead;
    bool m_overBudget = false;
};

// What every row gives when each is made in its turn.
QByteArray expectedText(int row, const std::set<int>& noMessage) {
    if (noMessage.count(row))
        return "none";
    return QStringLiteral("subject %1|message %1").arg(row).toLatin1();
}

TEST(MessagesAhead, EveryRowIsWrittenOnceInTurnWithItsOwnText) {
    struct Case {
        const char* name;
        std::vector<qsizetype> sizes; // [0] is the channel
        bool secondThread;
    };
    const qsizetype budgetThird = MessagesAhead::kAheadBudget / 3;
    const Case cases[] = {
        {"many small rows", std::vector<qsizetype>(201, kSmall), true},
        {"large rows among small ones",
         {0, kSmall, kLarge, kSmall, kSmall, kLarge, kLarge, kSmall, 0, kSmall, kLarge},
         true},
        {"rows that fill the budget", std::vector<qsizetype>(40, budgetThird), true},
        {"one thread only", std::vector<qsizetype>(30, kSmall), false},
        {"a single row", {0, kSmall}, true},
    };
    for (const Case& c : cases) {
        const std::set<int> noMessage = {3, 8};
        FakeRows rows(c.sizes, noMessage);
        MessagesAhead ahead(rows.lastRow(), rows.sizes(), rows.make(), c.secondThread);
        for (int row = rows.lastRow(); row >= 1; --row)
            EXPECT_EQ(rows.write(ahead, row), expectedText(row, noMessage)) << c.name << row;
        for (int row = 1; row <= rows.lastRow(); ++row) {
            EXPECT_EQ(rows.madeCount(row), 1) << c.name << row;
            // A large row is never held whole: it is made in its turn, by the writer.
            if (c.sizes[size_t(row)] > MessagesAhead::kLargeRow || !c.secondThread) {
                EXPECT_EQ(rows.madeBy(row), std::this_thread::get_id()) << c.name << row;
            }
        }
        EXPECT_FALSE(rows.overBudget()) << c.name;
    }
}

// A failure met while a row was made ahead is reported when the row's turn comes, after the
// rows before it were written and in the order its reports were made, and then thrown; the rows
// after it were never asked for, and their reports are never made.
TEST(MessagesAhead, FailuresOfARowMadeAheadAreReportedInItsTurn) {
    const test::TempBbs bbs;
    FakeRows rows(std::vector<qsizetype>(41, kSmall), {}, {20, 12});
    MessagesAhead ahead(rows.lastRow(), rows.sizes(), rows.make(), true);
    for (int row = rows.lastRow(); row > 20; --row) {
        rows.write(ahead, row);
        ASSERT_EQ(bbs.errorLogLines(), QStringList()) << row;
    }
    EXPECT_THROW(rows.write(ahead, 20), std::runtime_error);
    const QStringList lines = bbs.errorLogLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(u"Row20") && lines[0].contains(u"first")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(u"Row20") && lines[1].contains(u"second")) << lines[1].toStdString();
}

} // namespace
} // namespace zeft
