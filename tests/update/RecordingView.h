#pragma once

#include <QStringList>

#include <functional>

#include "common/Failure.h"
#include "common/RunState.h"
#include "update/UpdateView.h"

namespace zeft::test {

// Remembers every call of the driver, with the busy flag as it stood at each repaint.
class RecordingView : public UpdateView {
public:
    void setUpdateStatus(const QString& text) override {
        if (text == m_throwOnStatus)
            throw ZeftError(QStringLiteral("The view broke"));
        events.append(QStringLiteral("status:") + text);
        status = text;
        if (onStatus)
            onStatus(text);
    }
    void setCurrentFeed(const QString& text) override {
        events.append(QStringLiteral("feed:") + text);
        feed = text;
    }
    void setControlsEnabled(bool enabled) override {
        events.append(enabled ? QStringLiteral("controls:on") : QStringLiteral("controls:off"));
        controlsEnabled = enabled;
    }
    void setBusyPointer(bool busy) override {
        events.append(busy ? QStringLiteral("pointer:busy") : QStringLiteral("pointer:default"));
        busyPointer = busy;
    }
    void repaintNow() override {
        events.append(runState().isBusy ? QStringLiteral("repaint(busy)")
                                        : QStringLiteral("repaint(idle)"));
    }
    bool useCurrentDateAndTime() const override { return currentDate; }
    void throwOnStatus(const QString& text) { m_throwOnStatus = text; }

    QStringList events;
    QString status;
    QString feed;
    // Called after each status is recorded, with the feed it is shown for in `feed`: a test
    // can keep the program busy there, as a huge feed would.
    std::function<void(const QString&)> onStatus;
    bool controlsEnabled = true;
    bool busyPointer = false;
    bool currentDate = false; // the answer to the date option

private:
    QString m_throwOnStatus = QStringLiteral("never");
};

} // namespace zeft::test
