#include "FeedEditorDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include <algorithm>

#include "common/FileUtils.h"
#include "feedlist/WindowFonts.h"

namespace zeft {

namespace {

// Keeps a text box clean however text arrives (typed, pasted, dropped or set): characters the
// box must not hold are dropped, and the cursor stays after what was inserted.
class CleaningValidator : public QValidator {
public:
    using Cleaner = QString (*)(const QString&);
    CleaningValidator(Cleaner clean, QObject* parent) : QValidator(parent), m_clean(clean) {}

    State validate(QString& input, int& pos) const override {
        pos = int(m_clean(input.left(pos)).size());
        input = m_clean(input);
        return Acceptable;
    }

private:
    Cleaner m_clean;
};

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(windowFont());
    label->move(8, top);
    label->adjustSize();
    return label;
}

QLineEdit* makeBox(QWidget* parent, const char* name, const QRect& place, int maxLength,
                   CleaningValidator::Cleaner clean, const QString& toolTip) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(windowFont());
    box->setGeometry(place);
    box->setMaxLength(maxLength);
    box->setValidator(new CleaningValidator(clean, box));
    box->setToolTip(toolTip);
    return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int left) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(windowFont());
    button->setGeometry(left, 88, 73, 25);
    return button;
}

// The limits hold for typing; a longer text from the file is still shown whole, so that editing
// one part of an entry never cuts the other.
void showInBox(QLineEdit* box, const QString& text, int limit) {
    box->setMaxLength(std::max(limit, int(text.size())));
    box->setText(text);
}

} // namespace

int& EditIndex() {
    static int index = 0;
    return index;
}

FeedEditorDialog::FeedEditorDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmZeftConfigEdit"));
    setWindowTitle(QStringLiteral("ZEFT Configuration"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(297, 121);
    setFont(windowFont());

    m_fraFeeds = new QGroupBox(QStringLiteral("Feed X"), this);
    m_fraFeeds->setObjectName(QStringLiteral("fraFeeds"));
    m_fraFeeds->setGeometry(8, 8, 281, 73);
    m_fraFeeds->setFont(windowFont(true));

    // The rows sit 24 pixels apart from y 16, or lower where the style draws the frame's bold
    // caption and top line further down, so that the line never runs through the first row.
    const int firstRow = std::max(16, m_fraFeeds->contentsRect().top());
    m_lblDatabase = makeLabel(m_fraFeeds, "lblDatabase", QStringLiteral("Database:"), firstRow);
    m_lblUrl = makeLabel(m_fraFeeds, "lblUrl", QStringLiteral("RSS URL:"), firstRow + 24);
    // The boxes start at x 72, or a small gap after the wider caption where the font draws one
    // past that; both keep their right edges.
    const int boxLeft = std::max({72, m_lblDatabase->geometry().right() + 1 + kCaptionGap,
                                  m_lblUrl->geometry().right() + 1 + kCaptionGap});
    m_database = makeBox(m_fraFeeds, "database", QRect(boxLeft, firstRow, 153 - boxLeft, 21),
                         kMaxDatabaseLength, cleanDatabaseName,
                         QStringLiteral("The database filename to use for this feed. Note: This "
                                        "should be a unique database. This database will be "
                                        "deleted and recreated during each update."));
    m_url = makeBox(m_fraFeeds, "url", QRect(boxLeft, firstRow + 24, 273 - boxLeft, 21),
                    kMaxUrlLength, cleanFeedUrl, QStringLiteral("The full URL to the RSS feed."));

    m_cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"), 136);
    m_cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Cancel"), 216);
    // Enter confirms; Esc and the close control reach reject(), which stores nothing.
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    CreateEmptyFile(feedListPath(), false);
    m_feedEntries = LoadFeedList();
    m_fraFeeds->setTitle(QStringLiteral("Feed %1 / %2").arg(EditIndex()).arg(m_feedEntries.size()));
    ShowFeedEntry();
}

bool FeedEditorDialog::editsAnEntry() const {
    return EditIndex() >= 1 && EditIndex() <= m_feedEntries.size();
}

void FeedEditorDialog::ShowFeedEntry() {
    if (!editsAnEntry()) {
        m_url->clear();
        m_database->clear();
        m_cmdOK->setEnabled(false);
        return;
    }
    const FeedEntry& entry = m_feedEntries.at(EditIndex() - 1);
    showInBox(m_url, shownFeedUrl(entry), kMaxUrlLength);
    showInBox(m_database, shownFeedDatabase(entry), kMaxDatabaseLength);
}

void FeedEditorDialog::StoreFeedEntry() {
    // The boxes are cleaned as text arrives; cleaning again here makes sure that no ";" can ever
    // split the stored entry in two, whatever reached the boxes.
    m_feedEntries[EditIndex() - 1] =
        makeFeedEntry(cleanFeedUrl(m_url->text()), cleanDatabaseName(m_database->text()));
}

void FeedEditorDialog::cmdOKClick() {
    if (!editsAnEntry())
        return;
    StoreFeedEntry();
    SaveFeedList(m_feedEntries);
    accept();
}

} // namespace zeft
