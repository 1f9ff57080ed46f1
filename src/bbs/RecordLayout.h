#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <initializer_list>
#include <type_traits>
#include <variant>
#include <vector>

#include "RecordFields.h"
#include "common/Failure.h"

namespace zeft {

// A record's fields, declared once and in file order. Decoding and encoding both walk this one
// list, and every offset follows from the widths before it, so a field can never be read at one
// place and written at another, and the record has no gap a field was forgotten in.
template <typename Record> class RecordLayout {
public:
    // A field is a member of Record: a 16- or 32-bit number, an array of 16-bit numbers, a text
    // of `width` single-byte characters, or `width` bytes kept as they were read.
    struct Field {
        std::variant<qint16 Record::*, qint32 Record::*, std::array<qint16, 4> Record::*,
                     std::array<qint16, 8> Record::*, QString Record::*, QByteArray Record::*>
            member;
        int width = 0; // for texts and kept bytes; numbers know their own

        int size() const {
            return std::visit(
                [this](auto pointer) {
                    using Value =
                        std::remove_reference_t<decltype(std::declval<Record&>().*pointer)>;
                    if constexpr (std::is_same_v<Value, qint16>)
                        return 2;
                    else if constexpr (std::is_same_v<Value, qint32>)
                        return 4;
                    else if constexpr (std::is_same_v<Value, QString> ||
                                       std::is_same_v<Value, QByteArray>)
                        return width;
                    else
                        return int(std::tuple_size_v<Value>) * 2;
                },
                member);
        }
    };

    RecordLayout(int recordSize, const char* recordName, std::initializer_list<Field> fields)
        : m_size(recordSize), m_name(recordName), m_fields(fields) {
        int total = 0;
        for (const Field& field : m_fields)
            total += field.size();
        // A layout that does not fill its record exactly is a fault of the program.
        if (total != recordSize)
            throw ZeftError(QStringLiteral("The layout of %1 covers %2 of its %3 bytes.")
                                .arg(QLatin1String(recordName))
                                .arg(total)
                                .arg(recordSize));
    }

    // Throws ZeftError when `bytes` is not exactly one record.
    Record decode(QByteArrayView bytes) const {
        if (bytes.size() != m_size)
            throw ZeftError(QStringLiteral("A %1 must be %2 bytes, not %3.")
                                .arg(QLatin1String(m_name))
                                .arg(m_size)
                                .arg(bytes.size()));
        Record record;
        int at = 0;
        for (const Field& field : m_fields) {
            std::visit([&](auto pointer) { read(bytes, at, field.width, record.*pointer); },
                       field.member);
            at += field.size();
        }
        return record;
    }

    QByteArray encode(const Record& record) const {
        QByteArray out(m_size, ' ');
        int at = 0;
        for (const Field& field : m_fields) {
            std::visit([&](auto pointer) { write(out, at, field.width, record.*pointer); },
                       field.member);
            at += field.size();
        }
        return out;
    }

private:
    static void read(QByteArrayView bytes, int at, int, qint16& value) {
        value = getInt16(bytes, at);
    }
    static void read(QByteArrayView bytes, int at, int, qint32& value) {
        value = getInt32(bytes, at);
    }
    template <size_t N>
    static void read(QByteArrayView bytes, int at, int, std::array<qint16, N>& values) {
        for (size_t i = 0; i < N; ++i)
            values[i] = getInt16(bytes, at + 2 * int(i));
    }
    static void read(QByteArrayView bytes, int at, int width, QString& value) {
        value = getText(bytes, at, width);
    }
    static void read(QByteArrayView bytes, int at, int width, QByteArray& value) {
        value = getBytes(bytes, at, width);
    }

    static void write(QByteArray& out, int at, int, qint16 value) { putInt16(out, at, value); }
    static void write(QByteArray& out, int at, int, qint32 value) { putInt32(out, at, value); }
    template <size_t N>
    static void write(QByteArray& out, int at, int, const std::array<qint16, N>& values) {
        for (size_t i = 0; i < N; ++i)
            putInt16(out, at + 2 * int(i), values[i]);
    }
    static void write(QByteArray& out, int at, int width, const QString& value) {
        putText(out, at, width, value);
    }
    static void write(QByteArray& out, int at, int width, const QByteArray& value) {
        putBytes(out, at, width, value);
    }

    int m_size;
    const char* m_name;
    std::vector<Field> m_fields;
};

} // namespace zeft
