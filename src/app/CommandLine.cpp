/*
 * Keeps the program's argument text in one function-local string and reads slash switches out of
 * it. Until setCommandLineArguments runs, commandLineText and GetCommandLineOption read an empty
 * text. commandLineOption splits the text at each " /", matches the name part before "=" without
 * regard to case and gives the trimmed value, or "1" for a bare switch. readStartupSwitches asks
 * it for each switch in turn and turns the answers into flags and a post limit.
 */
#include "CommandLine.h"

#include <QStringList>

#include <algorithm>

#include "common/Failure.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {

QString& argumentTextSlot() {
    static QString text;
    return text;
}

} // namespace

QString usageText() {
    return QStringList{
        QStringLiteral("/ALTDATE or /AD - Use current time and date for posts"),
        QStringLiteral("/MAXPOSTS=nn or /MP=nn - Set the maximum number of posts"),
        QStringLiteral("/VERSION or /VER - Version information"),
        QStringLiteral("/QUIET or /Q - Run in quiet mode"),
        QStringLiteral("/? - Help"),
    }
        .join(QStringLiteral("\r\n"));
}

void setCommandLineArguments(const QStringList& arguments) {
    argumentTextSlot() = arguments.join(QLatin1Char(' '));
}

QString commandLineText() {
    return argumentTextSlot();
}

QString GetCommandLineOption(const QString& name) {
    return commandLineOption(commandLineText(), name);
}

// Example: for "/Q /MP=20" the line " /Q /MP=20" splits into "Q" and "MP=20", and asking for "mp"
// finds "MP" and returns "20". The first matching piece wins over any later repeat.
QString commandLineOption(const QString& argumentText, const QString& name) {
    return silentOr(QString(), [&] {
        QString result;
        // The space in front makes a switch at the very start look like every other one.
        const QString line = QLatin1Char(' ') + trimSpaces(argumentText);
        QString wanted = trimSpaces(name).toUpper();
        if (wanted.startsWith(QLatin1Char('/')))
            wanted.remove(0, 1);
        for (QString piece : SplitToArray(QStringLiteral(" /"), line, 0, 0)) {
            piece = trimSpaces(piece);
            if (piece.isEmpty())
                continue;
            const QStringList parts = SplitToArray(QStringLiteral("="), piece, 2, 2);
            // The name part is not trimmed: "/MP = 20" names "MP ", which is no switch.
            if (parts.at(0).toUpper() != wanted)
                continue;
            const QString value = trimSpaces(parts.at(1));
            result = value.isEmpty() ? QStringLiteral("1") : value;
            break;
        }
        // Double quotes are dropped from the value, so /MP="20" reads as 20.
        return ReplaceText(result, QStringLiteral("\""), QString(), 0, false);
    });
}

// Example: "2.5" rounds to 2, and "0" clamps up to 1.
int maxPostsFromValue(const QString& value) {
    // Clamped before any conversion to an integer, so 1e30 or -99999 land on 100 or 1.
    const double rounded = roundHalfEven(leadingNumber(value));
    return int(std::clamp(rounded, 1.0, 100.0));
}

StartupSwitches readStartupSwitches(const QString& argumentText) {
    auto option = [&](const char* name) {
        return commandLineOption(argumentText, QString::fromLatin1(name));
    };
    StartupSwitches switches;
    switches.help = !option("/?").isEmpty();
    switches.version = !option("/VER").isEmpty() || !option("/VERSION").isEmpty();
    // /Q and /AD count only with the value "1", so "/Q=0" or "/Q=yes" leaves them off; /? and /VER
    // count with any value.
    switches.quiet = option("/Q") == QLatin1String("1") || option("/QUIET") == QLatin1String("1");
    switches.altDate =
        option("/AD") == QLatin1String("1") || option("/ALTDATE") == QLatin1String("1");
    const QString maxPosts = option("/MAXPOSTS");
    const QString mp = option("/MP");
    // /MAXPOSTS wins when both are given; with neither, the default of 50 stays.
    if (!maxPosts.isEmpty() || !mp.isEmpty())
        switches.maxPosts = maxPostsFromValue(!maxPosts.isEmpty() ? maxPosts : mp);
    return switches;
}

} // namespace zeft
