#pragma once

#include <QString>

namespace zeft {

// What the update driver shows while it works. The main window implements it; quiet mode runs
// with HeadlessView, so a scheduler can update on a machine without a display.
class UpdateView {
public:
    virtual ~UpdateView() = default;

    // The "Status:" label (UpdateStatus) and the "Feed:" label (CurrentFeed).
    virtual void setUpdateStatus(const QString& text) = 0;
    virtual void setCurrentFeed(const QString& text) = 0;
    // mnuFile, mnuSettings, mnuHelp, cmdCancel, cmdUpdate and AltDate together.
    virtual void setControlsEnabled(bool enabled) = 0;
    // The busy pointer over the main window.
    virtual void setBusyPointer(bool busy) = 0;
    // Repaints the window at once, without waiting for the event loop.
    virtual void repaintNow() = 0;
    // The "Use Current Date and Time" option: posts get the time of the update instead of the
    // items' own dates. Asked once when an update starts.
    virtual bool useCurrentDateAndTime() const { return false; }
};

// The view of quiet mode: it shows nothing, and answers the option with what the command line
// said (/ALTDATE).
class HeadlessView : public UpdateView {
public:
    explicit HeadlessView(bool useCurrentDate = false) : m_useCurrentDate(useCurrentDate) {}

    void setUpdateStatus(const QString&) override {}
    void setCurrentFeed(const QString&) override {}
    void setControlsEnabled(bool) override {}
    void setBusyPointer(bool) override {}
    void repaintNow() override {}
    bool useCurrentDateAndTime() const override { return m_useCurrentDate; }

private:
    bool m_useCurrentDate = false;
};

} // namespace zeft
