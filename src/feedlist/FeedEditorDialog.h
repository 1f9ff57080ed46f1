#pragma once

#include <QDialog>

#include "feedlist/FeedList.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zeft {

// The number (from 1) of the entry that the feed editor edits; the feed list window sets it
// before it opens the editor.
int& EditIndex();

// The feed editor (object name frmZeftConfigEdit): the URL and the database name of entry
// EditIndex. It loads the feed list from the file itself and on OK writes the whole list back
// itself; Cancel writes nothing.
class FeedEditorDialog : public QDialog {
    Q_OBJECT

public:
    explicit FeedEditorDialog(QWidget* parent = nullptr);

private:
    // Whether EditIndex names an entry of the list loaded from the file. It may not when the file
    // changed by other means since the list window loaded it; the editor then shows empty boxes
    // and cannot store anything.
    bool editsAnEntry() const;
    void ShowFeedEntry();
    void StoreFeedEntry();
    void cmdOKClick();

    QGroupBox* m_fraFeeds = nullptr;
    QLabel* m_lblDatabase = nullptr;
    QLineEdit* m_database = nullptr;
    QLabel* m_lblUrl = nullptr;
    QLineEdit* m_url = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    FeedEntries m_feedEntries;
};

} // namespace zeft
