#pragma once

#include <QString>
#include <QStringList>

namespace zeft {

// The help box: its caption and its five lines, joined by CR LF with none after the last.
inline constexpr auto kUsageCaption = "ZEFT Command Line Parameters";
QString usageText();

// Start-up keeps the program's argument text: its arguments joined by single spaces, the way a
// Windows program receives its command line without its own path.
void setCommandLineArguments(const QStringList& arguments);
QString commandLineText();

// The value of switch `name` ("/Q", "q", " /MaxPosts ") on the program's command line: "1" for a
// switch written without a value, "" when it is absent. Never fails.
QString GetCommandLineOption(const QString& name);
// The same reading over a given argument text.
QString commandLineOption(const QString& argumentText, const QString& name);

// MaxPosts from the value of /MAXPOSTS or /MP: its leading number rounded half to even and
// clamped to 1..100, also when it lies beyond the 16-bit range.
int maxPostsFromValue(const QString& value);

// What the switches of one command line ask for.
struct StartupSwitches {
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool altDate = false;
    int maxPosts = 50;
};
StartupSwitches readStartupSwitches(const QString& argumentText);

} // namespace zeft
