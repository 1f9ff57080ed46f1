#include "FeedListWindow.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "common/Failure.h"
#include "common/FileUtils.h"
#include "feedlist/FeedEditorDialog.h"
#include "feedlist/ListBox.h"
#include "feedlist/PadText.h"
#include "feedlist/SettingsFile.h"
#include "feedlist/WindowFonts.h"

namespace zeft {

namespace {

// The window's object name and the name under which its handlers' failures are logged.
constexpr auto kWindowName = "frmZeftConfig";

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& toolTip, int top) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // The buttons stand in one column right of the frame, which ends at x 393; at 73 wide they end
    // at x 473, inside the window's width of 481.
    button->setGeometry(400, top, 73, 25);
    button->setFont(windowFont());
    button->setToolTip(toolTip);
    return button;
}

} // namespace

void showFeedListWindow(QWidget* parent) {
    FeedListWindow window(parent);
    window.exec();
}

FeedListWindow::FeedListWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::fromLatin1(kWindowName));
    setWindowTitle(QStringLiteral("ZEFT Configuration"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(481, 321);
    setFont(windowFont());

    m_fraFeeds = new QGroupBox(QStringLiteral("RSS Feeds"), this);
    m_fraFeeds->setObjectName(QStringLiteral("fraFeeds"));
    m_fraFeeds->setGeometry(8, 8, 385, 305);
    m_fraFeeds->setFont(windowFont(true));

    m_lstFeeds = new QListWidget(m_fraFeeds);
    m_lstFeeds->setObjectName(QStringLiteral("lstFeeds"));
    // From y 16, or from below the frame's caption and top line where the style draws them
    // lower; the bottom edge stays.
    const int listTop = std::max(16, m_fraFeeds->contentsRect().top());
    // With listTop 16 the list is 284 high and ends at y 300, just inside the frame's height of
    // 305.
    m_lstFeeds->setGeometry(8, listTop, 369, 300 - listTop);
    m_lstFeeds->setFont(feedListFont());
    // The list must keep file order: selectedLine's row is used directly as an index into
    // m_feedEntries, so a sorted list would edit or delete a different entry.
    m_lstFeeds->setSortingEnabled(false);
    m_lstFeeds->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstFeeds->setUniformItemSizes(true);

    m_cmdEdit = makeButton(this, "cmdEdit", QStringLiteral("Edit"),
                           QStringLiteral("Edit the current entry."), 16);
    m_cmdInsert = makeButton(this, "cmdInsert", QStringLiteral("Insert"),
                             QStringLiteral("Insert a new entry."), 48);
    m_cmdDelete = makeButton(this, "cmdDelete", QStringLiteral("Delete"),
                             QStringLiteral("Delete the current entry."), 80);
    m_cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Close"),
                             QStringLiteral("Close this window."), 120);
    // Enter acts as Edit; Esc reaches reject(), which closes like the Close button.
    m_cmdEdit->setDefault(true);

    connect(m_cmdEdit, &QPushButton::clicked, this, [this] { cmdEditClick(); });
    // A double click takes the same path as Edit, including its busy check, so it does nothing
    // while another handler runs.
    connect(m_lstFeeds, &QListWidget::itemDoubleClicked, this, [this] { cmdEditClick(); });
    connect(m_cmdInsert, &QPushButton::clicked, this, [this] { cmdInsertClick(); });
    connect(m_cmdDelete, &QPushButton::clicked, this, [this] { cmdDeleteClick(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    runHandler("Form_Load", [this] {
        // The window starts busy and stays so until RefreshFeedList has built the list; a close
        // attempted in between is refused by done.
        m_listBusy = true;
        CreateEmptyFile(feedListPath(), false);
        m_feedEntries = LoadFeedList();
        RefreshFeedList();
        if (m_lstFeeds->count() > 0)
            selectLine(0);
    });
    // With the list focused, the arrow keys move the selection at once and Enter reaches the
    // default Edit button.
    m_lstFeeds->setFocus();
}

// Example: with 12 entries the number gets 2 digits, so entry 3 holding "a%2cb,news" shows as " 3:
// NEWS     a,b"; a database name longer than 8 characters is cut to 8 by PadText.
QString FeedListWindow::feedLine(const FeedEntry& entry, int number, int count) {
    const int digits = int(QString::number(count).size());
    return PadText(QString::number(number), digits, QStringLiteral(" "),
                   QStringLiteral("PAD_LEFT")) +
           QStringLiteral(": ") +
           PadText(shownFeedDatabase(entry), 8, QStringLiteral(" "), QStringLiteral("PAD_RIGHT")) +
           QLatin1Char(' ') + shownFeedUrl(entry);
}

// The handlers meet only silent file routines, so nothing is expected to fail; should something
// still throw, it is logged, and the window is not left busy for ever (it could not be closed).
template <typename Body> void FeedListWindow::runHandler(const char* event, Body&& body) {
    runLogged(QString::fromLatin1(event), QString::fromLatin1(kWindowName),
              std::forward<Body>(body), [this] { m_listBusy = false; });
}

void FeedListWindow::done(int result) {
    // Returning without calling QDialog::done keeps the window open; this covers Close, Esc and
    // the close control while a handler such as Edit's nested editor runs.
    if (m_listBusy)
        return;
    // The empty-file check runs before the window closes; a failure in it is only logged and the
    // window still closes.
    runHandler("Form_Unload", [] { RemoveEmptySettingsFile(feedListPath()); });
    QDialog::done(result);
}

int FeedListWindow::selectedLine() const {
    const QList<QListWidgetItem*> selected = m_lstFeeds->selectedItems();
    // -1 when no line is selected, which every handler takes as a reason to do nothing.
    return selected.isEmpty() ? -1 : m_lstFeeds->row(selected.first());
}

void FeedListWindow::selectLine(int position) {
    const int lines = m_lstFeeds->count();
    if (lines == 0 || position < 0) {
        m_lstFeeds->clearSelection();
        return;
    }
    m_lstFeeds->setCurrentRow(std::min(position, lines - 1));
}

void FeedListWindow::RefreshFeedList() {
    ListClear(m_lstFeeds);
    const int count = int(m_feedEntries.size());
    for (int number = 1; number <= count; ++number)
        ListAddItem(m_lstFeeds, feedLine(m_feedEntries.at(number - 1), number, count));
    const int lines = m_lstFeeds->count();
    // The caption counts the lines just added, so it always matches what the list shows.
    m_fraFeeds->setTitle(QStringLiteral("RSS Feeds (%1)").arg(lines));
    m_cmdEdit->setEnabled(lines > 0);
    m_cmdDelete->setEnabled(lines > 0);
    // Insert is disabled once the list holds kMaxFeedEntries lines; cmdInsertClick checks the same
    // bound itself.
    m_cmdInsert->setEnabled(lines < kMaxFeedEntries);
    // Each handler sets the busy flag and ends with this refresh, so this line is where its busy
    // period ends.
    m_listBusy = false;
}

void FeedListWindow::cmdEditClick() {
    runHandler("cmdEdit_Click", [this] {
        if (m_listBusy)
            return;
        const int position = selectedLine();
        if (position < 0)
            return;
        m_listBusy = true;
        // The editor numbers entries from 1: row 0 is entry 1.
        EditIndex() = position + 1;
        {
            // The editor loads the file itself and, when confirmed, writes the list back itself.
            FeedEditorDialog editor(this);
            editor.exec();
        }
        // Reloaded whether the editor was confirmed or cancelled, since only the file tells what
        // the editor stored.
        m_feedEntries = LoadFeedList();
        RefreshFeedList();
        // The same row is selected again; if the file meanwhile holds fewer entries, selectLine
        // picks the last line.
        selectLine(position);
    });
}

void FeedListWindow::cmdInsertClick() {
    runHandler("cmdInsert_Click", [this] {
        if (m_listBusy || m_lstFeeds->count() >= kMaxFeedEntries)
            return;
        m_listBusy = true;
        m_feedEntries.append(QString::fromLatin1(kNewFeedEntry));
        SaveFeedList(m_feedEntries);
        m_feedEntries = LoadFeedList();
        RefreshFeedList();
        // The appended entry is the last line, ready for Edit.
        selectLine(int(m_feedEntries.size()) - 1);
    });
}

void FeedListWindow::cmdDeleteClick() {
    runHandler("cmdDelete_Click", [this] {
        if (m_listBusy)
            return;
        const int position = selectedLine();
        if (position < 0)
            return;
        m_listBusy = true;
        // An emptied entry is left out by the save.
        m_feedEntries[position].clear();
        SaveFeedList(m_feedEntries);
        m_feedEntries = LoadFeedList();
        RefreshFeedList();
        selectLine(position);
    });
}

} // namespace zeft
