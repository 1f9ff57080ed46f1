#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace zeft::fuzz {

// Quiet run state and a scratch current directory, so that reported failures never open a box
// and their log lines do not pile up in the source tree. Call once per process.
void prepareFuzzing();

// The input as text: the fuzzer's bytes read as UTF-16 when `utf16`, else as Latin-1, so that
// every byte value (NUL and the C1 controls included) reaches the code under test.
QString inputText(const uint8_t* data, size_t size, bool utf16);

} // namespace zeft::fuzz
