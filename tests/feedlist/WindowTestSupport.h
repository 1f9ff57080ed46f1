#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace zeft::test {

// The control of a window by its name; a missing one fails the test at once.
template <typename T> T& control(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        ADD_FAILURE() << "no control " << name;
        throw std::runtime_error(name);
    }
    return *found;
}

// The feed list file of a temporary BBS.
inline QString feedListFileOf(const TempBbs& bbs) {
    return bbs.configDir() + "/ZEFT.DAT";
}

// One row of a window's layout: a control's name, its place and size, its text and tool tip.
struct ControlRow {
    const char* name;
    QRect geometry;
    QString text;
    QString toolTip;
};

inline QString textOf(const QWidget& widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* frame = qobject_cast<const QGroupBox*>(&widget))
        return frame->title();
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    return QString();
}

// A row whose geometry has no size gives only the place (a label sized to its text).
inline void expectLayout(const QWidget& window, std::initializer_list<ControlRow> rows) {
    for (const ControlRow& row : rows) {
        const QWidget& widget = control<QWidget>(window, row.name);
        if (row.geometry.size().isEmpty())
            EXPECT_EQ(widget.pos(), row.geometry.topLeft()) << row.name;
        else
            EXPECT_EQ(widget.geometry(), row.geometry) << row.name;
        EXPECT_EQ(textOf(widget), row.text) << row.name;
        EXPECT_EQ(widget.toolTip(), row.toolTip) << row.name;
        EXPECT_DOUBLE_EQ(widget.font().pointSizeF(), 8.25) << row.name;
    }
}

inline void expectFixedDialog(const QWidget& window, QSize size) {
    EXPECT_EQ(window.windowTitle(), "ZEFT Configuration");
    EXPECT_EQ(window.minimumSize(), size);
    EXPECT_EQ(window.maximumSize(), size);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
}

} // namespace zeft::test
