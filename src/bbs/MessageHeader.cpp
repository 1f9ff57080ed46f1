/*
 * Converts a MessageHeader to and from its 582-byte record. decode and encode both go through one
 * shared field layout, so they always agree on the order and widths of the fields.
 */
#include "MessageHeader.h"

#include "RecordLayout.h"

namespace zeft {

namespace {

using H = MessageHeader;

// The header's fields in file order, with no gap between them.
const RecordLayout<H>& layout() {
    // Built once, on the first call. A number after a field is its width in the record; the fields
    // listed without one are the integer fields.
    static const RecordLayout<H> fields(
        H::kSize, "message header",
        {
            {&H::field1},       {&H::field2},      {&H::authorName, 40},  {&H::field4, 40},
            {&H::systemId, 80}, {&H::field6, 80},  {&H::field7},          {&H::field8},
            {&H::timeStamp},    {&H::seqNum},      {&H::field11},         {&H::field12},
            {&H::subject, 64},  {&H::field14},     {&H::dateText, 40},    {&H::field16},
            {&H::field17},      {&H::field18, 12}, {&H::field19, 64},     {&H::field20},
            {&H::field21},      {&H::field22},     {&H::databaseName, 8}, {&H::textOffset},
            {&H::textLength},   {&H::field26},     {&H::field27},         {&H::field28},
            {&H::field29, 24},  {&H::field30, 64},
        });
    return fields;
}

} // namespace

MessageHeader MessageHeader::decode(QByteArrayView bytes) {
    return layout().decode(bytes);
}

QByteArray MessageHeader::encode() const {
    return layout().encode(*this);
}

} // namespace zeft
