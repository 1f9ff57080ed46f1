/*
 * Converts one DATABASE.CFG record to and from its fields through a single static layout table, so
 * decode and encode share one statement of field order and widths.
 */
#include "DatabaseCfgRecord.h"

#include "RecordLayout.h"

namespace zeft {

namespace {

using R = DatabaseCfgRecord;

// The record's fields in file order, with no gap between them.
const RecordLayout<R>& layout() {
    // Built once on first use. The widths add up to kSize: 8+32+32+2+1+8+4+16+1+27 = 131, with the
    // unsized numeric fields counted at the sizes of their types.
    static const RecordLayout<R> fields(R::kSize, "DATABASE.CFG record",
                                        {
                                            {&R::fileName, 8},
                                            {&R::field2, 32},
                                            {&R::title, 32},
                                            {&R::field4},
                                            {&R::field5, 1},
                                            {&R::fields6To9},
                                            {&R::field10},
                                            {&R::fields11To18},
                                            {&R::field19, 1},
                                            {&R::field20, 27},
                                        });
    return fields;
}

} // namespace

DatabaseCfgRecord DatabaseCfgRecord::decode(QByteArrayView bytes) {
    return layout().decode(bytes);
}

QByteArray DatabaseCfgRecord::encode() const {
    return layout().encode(*this);
}

} // namespace zeft
