#pragma once

#include <QtGlobal>

#include <limits>

#include "common/Failure.h"

namespace zeft {

// The BBS's counters and stamps are fixed-width integers; a value that does not fit is a failure
// of the calculation, never a silent wrap.
[[noreturn]] inline void throwOverflow() {
    throw ZeftError(QStringLiteral("Overflow"));
}

inline qint32 checkedAdd(qint32 a, qint32 b) {
    qint32 r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throwOverflow();
    return r;
}

inline qint32 checkedSub(qint32 a, qint32 b) {
    qint32 r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        throwOverflow();
    return r;
}

inline qint32 checkedMul(qint32 a, qint32 b) {
    qint32 r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        throwOverflow();
    return r;
}

// Narrows a count or position to the 32-bit field that stores it.
inline qint32 checkedInt32(qint64 value) {
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throwOverflow();
    return qint32(value);
}

} // namespace zeft
