#include "WindowFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace zeft {

namespace {

constexpr double kPointSize = 8.25;

const QString kWindowFamily = QStringLiteral("DejaVu Sans");

// Fixed-pitch families in the order they are tried after the platform's own fixed font. A name
// the machine lacks is harmless: the font database substitutes, and the substitute is tested
// like any other candidate.
const char* const kFixedFamilies[] = {
    "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Nimbus Mono PS",
    "Courier New",      "FreeMono",        "monospace",
};

// Every property the font database matches on is set explicitly, so that a widget given this
// font draws the font that was chosen and tested: a widget's font takes every property left
// unset from its parent's, and the sans-serif style hint of the application font turns a
// request for "monospace" into a proportional font on a machine with the URW fonts.
QFont pinned(QFont font, bool bold) {
    font.setPointSizeF(kPointSize);
    font.setBold(bold);
    font.setItalic(false);
    font.setStyleHint(font.styleHint(), font.styleStrategy());
    font.setFixedPitch(font.fixedPitch());
    font.setStretch(font.stretch());
    font.setUnderline(false);
    return font;
}

QFont fixedPitchCandidate(QFont font) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return pinned(font, false);
}

bool resolvesToFamily(const QFont& font, const QString& family) {
    return QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0;
}

} // namespace

QFont windowFont(bool bold) {
    QFont font(kWindowFamily);
    font.setStyleHint(QFont::SansSerif);
    // Asked for by name, a missing family comes back as some substitute; then the platform's
    // choice is the better one.
    if (!resolvesToFamily(font, kWindowFamily)) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    }
    return pinned(font, bold);
}

bool isFixedPitch(const QFont& font) {
    // Some fonts claim a spacing they do not have, and a substitute for a missing family keeps
    // the flag asked for; the advances tell what the list will really show.
    if (!QFontInfo(font).fixedPitch())
        return false;
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(QLatin1Char('M'));
    for (QChar c : QStringLiteral("il1.: W_"))
        if (metrics.horizontalAdvance(c) != advance)
            return false;
    return true;
}

QFont firstFixedPitchFont(const QList<QFont>& candidates) {
    for (const QFont& font : candidates)
        if (isFixedPitch(font))
            return font;
    return candidates.isEmpty() ? QFont() : candidates.first();
}

QFont feedListFont() {
    // The baseline family first, so that the list looks the same on every machine that has it;
    // then the platform's fixed font, then the usual fixed-pitch families; the typewriter style
    // hint of each asks the font database for a fixed-pitch substitute where a family is missing.
    QList<QFont> candidates;
    candidates.append(fixedPitchCandidate(QFont(QString::fromLatin1(kFixedFamilies[0]))));
    candidates.append(fixedPitchCandidate(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    for (const char* family : kFixedFamilies)
        candidates.append(fixedPitchCandidate(QFont(QString::fromLatin1(family))));
    return firstFixedPitchFont(candidates);
}

} // namespace zeft
