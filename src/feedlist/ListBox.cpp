/*
 * Wraps QListWidget appends and clears for the feed list window; text values go in unchanged, so
 * feedLine's padding survives.
 */
#include "ListBox.h"

#include <QListWidget>

#include "common/TextUtils.h"

namespace zeft {

void ListAddItem(QListWidget* list, const QVariant& value) {
    const QString line =
        value.typeId() == QMetaType::QString ? value.toString() : trimSpaces(value.toString());
    list->addItem(line);
}

void ListClear(QListWidget* list) {
    list->clear();
}

} // namespace zeft
