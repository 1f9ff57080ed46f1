/*
 * Reads the counter from the shared file, adds one with an overflow check, wraps it and writes it
 * back, all inside runLogged; its second callback closes the file when the first fails.
 */
#include "SeqNum.h"

#include "Checked.h"
#include "SysPaths.h"
#include "ValueFile.h"
#include "common/Failure.h"
#include "common/FileUtils.h"

namespace zeft {

qint32 GetSeqNum(bool& errorFlag) {
    errorFlag = false;
    qint32 result = 0;
    QFile file;
    const bool ok = runLogged(
        QStringLiteral("GetSeqNum"), QString::fromLatin1(kUnitBrkw),
        [&] {
            file.setFileName(
                requireBbsPath(SysPaths().dataPath(), QString::fromLatin1(kSeqFileName)));
            openShared(file, QIODevice::ReadWrite);
            if (file.size() == 0)
                writeValue(file, 1, 1);
            qint32 value = checkedAdd(readValue(file, 1), 1);
            // With the limit of 4000000, a stored 3999999 gives 1, never the limit itself.
            if (value >= kSeqNumLimit)
                value = 1;
            writeValue(file, 1, value);
            file.close();
            result = value;
        },
        [&] { file.close(); });
    errorFlag = !ok;
    return ok ? result : 0;
}

} // namespace zeft
