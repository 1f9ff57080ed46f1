#pragma once

#include <QString>
#include <QStringList>

namespace zeft {

// ZEFT keeps its own configuration in small files of name=value lines (the feed list ZEFT.DAT).
// The name is everything before the first "=" of a line and is matched without regard to letter
// case or surrounding spaces; the value is everything after it, exactly as stored. A line without
// "=" is a setting with an empty value. Lines of other names are never interpreted and survive
// every rewrite in their places.

// The lines of a settings file's text: a line ends at CR LF, a lone CR or a lone LF. ZEFT writes
// CR LF, but a sysop may edit the file with a Linux editor; read as one line, such a file would
// hand the later lines to the feed list and lose them at the next rewrite. A final line end does
// not start another line.
QStringList splitSettingLines(const QString& text);

// The value of the first line of `text` whose name is `name`; "" when there is none.
QString settingValueInText(const QString& text, const QString& name);

// `text` with every line named `name` replaced by name=value in its place, or the line appended
// when none is; every line ends with CR LF.
QString replaceSettingInText(const QString& text, const QString& name, const QString& value);

// True when some line of `text` holds a non-empty value (spaces count as a value).
bool settingTextHoldsValue(const QString& text);

// The value of setting `name` in the file at `path`; "" when the file or the setting is missing,
// or when the file cannot be read. Silent.
QString ReadSetting(const QString& name, const QString& path);

// Sets `name` to `value` in the file at `path`, creating the file when it is missing. The file is
// rewritten through path + ".TMP", which is then moved over it, so a failure leaves the file as it
// was. True when the file now holds the value. Silent.
bool WriteSetting(const QString& name, const QString& value, const QString& path);

// Deletes the file at `path` when none of its lines holds a value. True when it was deleted.
// Silent.
bool RemoveEmptySettingsFile(const QString& path);

} // namespace zeft
