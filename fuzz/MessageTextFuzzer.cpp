#include "FuzzSupport.h"
#include "bbs/MessageText.h"

// The input is split at NUL bytes into the cells of a channel row and one item row; the message
// text built from them must be complete: it starts with the feed line and ends with the signature.
// Written piece by piece as the rebuild writes it, taking the cells over, it is the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    const QString text = zeft::fuzz::inputText(data, size, false);
    const QStringList cells = text.split(QChar(0));
    zeft::ItemTable table;
    table.reshape(1);
    for (int i = 0; i < 8 && i < cells.size(); ++i)
        // A cell with a "<" goes the way of a value that held markup of its own.
        table.setCell(i / 4, 1 + i % 4, cells.at(i), cells.at(i).contains(QLatin1Char('<')));
    const QString message = zeft::buildMessageText(table, 1);
    if (!message.startsWith(QStringLiteral("Feed: ")) ||
        !message.endsWith(QStringLiteral("---\r\nZEFT v1.5.061206\r\n")))
        __builtin_trap();
    QString written;
    zeft::writeMessageText(table, 1, zeft::takeFeedLines(table),
                           [&](QStringView piece) { written += piece; });
    if (written != message)
        __builtin_trap();
    return 0;
}
