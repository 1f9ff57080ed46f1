#pragma once

#include <QDialog>

#include "feedlist/FeedList.h"

class QGroupBox;
class QListWidget;
class QPushButton;
class QWidget;

namespace zeft {

// Shows the feed list window modally over `parent` and returns when it closed.
void showFeedListWindow(QWidget* parent);

// The feed list window (object name frmZeftConfig): one numbered line per feed of ZEFT.DAT; Insert
// appends a feed, Delete removes the selected one, Edit (Enter, a double click) opens the feed
// editor on it. Every change goes to the file at once and the list is then reloaded from it, so the
// window always shows what the file holds.
class FeedListWindow : public QDialog {
    Q_OBJECT

public:
    explicit FeedListWindow(QWidget* parent = nullptr);

    // True while one of the window's operations runs: clicks do nothing and closing is refused.
    bool listBusy() const { return m_listBusy; }

    // The list line of entry `number` (from 1) when the list holds `count` entries.
    static QString feedLine(const FeedEntry& entry, int number, int count);

protected:
    // Closing (Close, Esc, the close control): refused while busy; a feed list file that holds no
    // value is removed, so an emptied list leaves no file behind.
    void done(int result) override;

private:
    void cmdEditClick();
    void cmdInsertClick();
    void cmdDeleteClick();
    void RefreshFeedList();
    // Selects line `position`, or the last line when the list is shorter, or none when empty.
    void selectLine(int position);
    int selectedLine() const;
    template <typename Body> void runHandler(const char* event, Body&& body);

    QGroupBox* m_fraFeeds = nullptr;
    QListWidget* m_lstFeeds = nullptr;
    QPushButton* m_cmdEdit = nullptr;
    QPushButton* m_cmdInsert = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    FeedEntries m_feedEntries;
    bool m_listBusy = true;
};

} // namespace zeft
