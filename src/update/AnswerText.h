#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace zeft {

// Turns the body of an HTTP answer into text by what the answer declares: a byte-order mark,
// else the charset of the Content-Type header, else the encoding of the XML declaration. Without
// any of these (or with a charset this program does not know) the bytes are read as UTF-8 when
// they are valid UTF-8, else in the BBS code page. A pure function, so it can be fuzzed.
QString decodeAnswerText(const QByteArray& body, const QByteArray& contentType);

// Cuts `text` before its first NUL character: the answer's text ends there.
void cutAtFirstNul(QString& text);

// Decodes an answer's body while it arrives, so that little is left to do once its last piece
// came: the same text as decodeAnswerText of the whole body, cut before its first NUL character.
// Which decoder applies is known after the first kilobyte; only a body read as UTF-8 is decoded
// piece by piece (each piece while it is fresh in the cache), any other at the end. The bytes
// stay with the caller, which keeps them whole until the end: UTF-8 with a fault anywhere is
// decoded again from the start by its fall-back.
class AnswerTextDecoder {
public:
    // `announcedBytes`: the body's length as the answer announced it, -1 when unknown. With
    // `asFeedDocument` the text is given as the feed extraction reads it: trimmed of spaces, and
    // then every tab a space (done while the text is fresh, not by a walk over the whole of it).
    explicit AnswerTextDecoder(const QByteArray& contentType, qint64 announcedBytes = -1,
                               bool asFeedDocument = false);

    // `body` is the body so far: the bytes given before, unchanged, and the new ones after them.
    void add(const QByteArray& body);
    // The text of the whole `body`. Once only.
    QString finish(const QByteArray& body);

private:
    enum class Mode { Undecided, Utf8, AtTheEnd };

    void choose(const QByteArray& body);
    qsizetype completeUtf8End(const QByteArray& body) const;
    void decodeUtf8(const QByteArray& body, qsizetype end);
    void shapeAsFeedDocument(bool pieceHasTab);
    QString shapedText();

    QByteArray m_contentType;
    qint64 m_announcedBytes = -1;
    Mode m_mode = Mode::Undecided;
    // Stateful, and it keeps a byte-order mark it sees first: it begins after the mark, if any.
    QStringDecoder m_utf8{QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom};
    // Bytes of the body decoded into m_text so far.
    qsizetype m_decoded = 0;
    QString m_text;
    // Where m_text has its first NUL character, -1 while it has none.
    qsizetype m_nul = -1;
    // A feed document's tabs become spaces only after its spaces at the ends are gone; a tab
    // stops that trim. So the tabs of the runs of spaces and tabs at either end of the text so
    // far are left for the end, and the others are made spaces as the text comes.
    bool m_asFeedDocument = false;
    qsizetype m_shapedTo = 0;   // the text before this has been looked at
    qsizetype m_leadEnd = -1;   // where the first character other than space and tab stands
    qsizetype m_trailFrom = 0;  // where the run of spaces and tabs at the end begins
    bool m_trailHasTab = false; // whether that run holds a tab
};

// The charset parameter of a Content-Type header value, "" when there is none.
QByteArray contentTypeCharset(const QByteArray& contentType);

// The encoding named by the XML declaration at the start of `body`, "" when there is none.
// A body in UTF-16 without a byte-order mark is recognised by the pattern of its first "<?".
QByteArray xmlDeclaredEncoding(const QByteArray& body);

} // namespace zeft
