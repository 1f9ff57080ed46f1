#include "MessageHeader.h"

#include "RecordFields.h"
#include "common/Failure.h"

namespace zeft {

MessageHeader MessageHeader::decode(QByteArrayView bytes) {
    if (bytes.size() != kSize)
        throw ZeftError(QStringLiteral("A message header must be %1 bytes, not %2.")
                            .arg(kSize)
                            .arg(bytes.size()));
    MessageHeader h;
    h.field1 = getInt32(bytes, kField1Offset);
    h.field2 = getInt32(bytes, kField2Offset);
    h.authorName = getText(bytes, kAuthorNameOffset, kAuthorNameWidth);
    h.field4 = getBytes(bytes, kField4Offset, kField4Width);
    h.systemId = getText(bytes, kSystemIdOffset, kSystemIdWidth);
    h.field6 = getBytes(bytes, kField6Offset, kField6Width);
    h.field7 = getInt16(bytes, kField7Offset);
    h.field8 = getInt16(bytes, kField8Offset);
    h.timeStamp = getInt32(bytes, kTimeStampOffset);
    h.seqNum = getInt32(bytes, kSeqNumOffset);
    h.field11 = getInt32(bytes, kField11Offset);
    h.field12 = getInt32(bytes, kField12Offset);
    h.subject = getText(bytes, kSubjectOffset, kSubjectWidth);
    h.field14 = getInt16(bytes, kField14Offset);
    h.dateText = getText(bytes, kDateTextOffset, kDateTextWidth);
    h.field16 = getInt32(bytes, kField16Offset);
    h.field17 = getInt32(bytes, kField17Offset);
    h.field18 = getBytes(bytes, kField18Offset, kField18Width);
    h.field19 = getBytes(bytes, kField19Offset, kField19Width);
    h.field20 = getInt32(bytes, kField20Offset);
    h.field21 = getInt32(bytes, kField21Offset);
    h.field22 = getInt32(bytes, kField22Offset);
    h.databaseName = getText(bytes, kDatabaseNameOffset, kDatabaseNameWidth);
    h.textOffset = getInt32(bytes, kTextOffsetOffset);
    h.textLength = getInt32(bytes, kTextLengthOffset);
    h.field26 = getInt16(bytes, kField26Offset);
    h.field27 = getInt16(bytes, kField27Offset);
    h.field28 = getInt32(bytes, kField28Offset);
    h.field29 = getBytes(bytes, kField29Offset, kField29Width);
    h.field30 = getBytes(bytes, kField30Offset, kField30Width);
    return h;
}

QByteArray MessageHeader::encode() const {
    QByteArray out(kSize, ' ');
    putInt32(out, kField1Offset, field1);
    putInt32(out, kField2Offset, field2);
    putText(out, kAuthorNameOffset, kAuthorNameWidth, authorName);
    putBytes(out, kField4Offset, kField4Width, field4);
    putText(out, kSystemIdOffset, kSystemIdWidth, systemId);
    putBytes(out, kField6Offset, kField6Width, field6);
    putInt16(out, kField7Offset, field7);
    putInt16(out, kField8Offset, field8);
    putInt32(out, kTimeStampOffset, timeStamp);
    putInt32(out, kSeqNumOffset, seqNum);
    putInt32(out, kField11Offset, field11);
    putInt32(out, kField12Offset, field12);
    putText(out, kSubjectOffset, kSubjectWidth, subject);
    putInt16(out, kField14Offset, field14);
    putText(out, kDateTextOffset, kDateTextWidth, dateText);
    putInt32(out, kField16Offset, field16);
    putInt32(out, kField17Offset, field17);
    putBytes(out, kField18Offset, kField18Width, field18);
    putBytes(out, kField19Offset, kField19Width, field19);
    putInt32(out, kField20Offset, field20);
    putInt32(out, kField21Offset, field21);
    putInt32(out, kField22Offset, field22);
    putText(out, kDatabaseNameOffset, kDatabaseNameWidth, databaseName);
    putInt32(out, kTextOffsetOffset, textOffset);
    putInt32(out, kTextLengthOffset, textLength);
    putInt16(out, kField26Offset, field26);
    putInt16(out, kField27Offset, field27);
    putInt32(out, kField28Offset, field28);
    putBytes(out, kField29Offset, kField29Width, field29);
    putBytes(out, kField30Offset, kField30Width, field30);
    return out;
}

} // namespace zeft
