#include "DatabaseCfgRecord.h"

#include "RecordFields.h"
#include "common/Failure.h"

namespace zeft {

DatabaseCfgRecord DatabaseCfgRecord::decode(QByteArrayView bytes) {
    if (bytes.size() != kSize)
        throw ZeftError(QStringLiteral("A DATABASE.CFG record must be %1 bytes, not %2.")
                            .arg(kSize)
                            .arg(bytes.size()));
    DatabaseCfgRecord r;
    r.fileName = getText(bytes, kFileNameOffset, kFileNameWidth);
    r.field2 = getBytes(bytes, kField2Offset, kField2Width);
    r.title = getText(bytes, kTitleOffset, kTitleWidth);
    r.field4 = getInt16(bytes, kField4Offset);
    r.field5 = getBytes(bytes, kField5Offset, kField5Width);
    for (int i = 0; i < int(r.fields6To9.size()); ++i)
        r.fields6To9[size_t(i)] = getInt16(bytes, kFields6To9Offset + 2 * i);
    r.field10 = getInt32(bytes, kField10Offset);
    for (int i = 0; i < int(r.fields11To18.size()); ++i)
        r.fields11To18[size_t(i)] = getInt16(bytes, kFields11To18Offset + 2 * i);
    r.field19 = getBytes(bytes, kField19Offset, kField19Width);
    r.field20 = getBytes(bytes, kField20Offset, kField20Width);
    return r;
}

QByteArray DatabaseCfgRecord::encode() const {
    QByteArray out(kSize, ' ');
    putText(out, kFileNameOffset, kFileNameWidth, fileName);
    putBytes(out, kField2Offset, kField2Width, field2);
    putText(out, kTitleOffset, kTitleWidth, title);
    putInt16(out, kField4Offset, field4);
    putBytes(out, kField5Offset, kField5Width, field5);
    for (int i = 0; i < int(fields6To9.size()); ++i)
        putInt16(out, kFields6To9Offset + 2 * i, fields6To9[size_t(i)]);
    putInt32(out, kField10Offset, field10);
    for (int i = 0; i < int(fields11To18.size()); ++i)
        putInt16(out, kFields11To18Offset + 2 * i, fields11To18[size_t(i)]);
    putBytes(out, kField19Offset, kField19Width, field19);
    putBytes(out, kField20Offset, kField20Width, field20);
    return out;
}

} // namespace zeft
