#pragma once
// The pauses of analytics devices' events that are still in force ("TBL_QelDeviceEventPausedStatus" rows of
// status 1), after the pauses whose time has run out were ended (status 2). The operator releases the chosen
// pauses at once (status 3, who and when, in UTC), all in one transaction: a failed write keeps every pause.
// The reads and writes of the database run beside the user-interface thread.

#include "app/DlgBaseForZem.h"
#include "ui/controls/ListCtrlEx.h"

#include <cstdint>
#include <memory>
#include <string>

class CTBLQelDeviceEventPausedStatus;
class IDataStore;

class CDlgEventPausedDeviceList : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kList = 1026;
    static constexpr int kReleaseButton = 1025;
    static constexpr int kCaptionText = 527;
    static constexpr int kReleaseText = 528;
    static constexpr int kConfirmText = 532;
    static constexpr int kReleasedText = 533;
    static constexpr int kFailedText = 534;
    static constexpr int kWaitingText = 474;
    static constexpr int kHoursText = 281;
    static constexpr int kMinutesText = 282;
    static constexpr int kStatusPaused = 1;
    static constexpr int kStatusExpired = 2;
    static constexpr int kStatusReleased = 3;
    static constexpr const char* kTable = "TBL_QelDeviceEventPausedStatus";

    // The rows come from the store (none: the program's main store).
    explicit CDlgEventPausedDeviceList(IDataStore* store = nullptr);
    ~CDlgEventPausedDeviceList() override;

    // The top-left corner (both 0 or more to place it), before exec.
    void SetPosition(int x, int y) { m_x = x; m_y = y; }

    bool OnInitDialog() override;
    // Reads the table again, ends the pauses that ran out and lists those in force.
    void Refresh();
    // The release button: asks, writes, tells.
    void OnRelease();
    CListCtrlEx& List() { return m_list; }
    CIButton& ReleaseButton() { return m_release; }

    // Ends every pause of status 1 whose time ran out by `nowUtc` (seconds since 1970): status 2, in one
    // transaction that a failed write rolls back. False when a write failed.
    static bool UpdateStatusByPausedTime(IDataStore& store, int64_t nowUtc);
    // "1 hours 30 minutes" with the texts of hours and minutes.
    static std::string FormatPausedTime(int32_t minutes);
    // The names of the device's intelligent events with their kinds: "(CWD)" crowd, "(WL)" water level,
    // "(ROI/LC)", "(ROI)", "(LC)" by what refers to them; empty unless the device's server is of type 1.
    static std::string DescribeIntelligentEvents(const CTBLQelDeviceEventPausedStatus& pause);

protected:
    void DrawContent(QPainter& painter) override;
    // The operator's answer to a question or a message (tests answer themselves).
    virtual int Ask(int textNumber, int style);

private:
    void AddRow(const CTBLQelDeviceEventPausedStatus& pause);
    IDataStore& Store();

    IDataStore* m_store;
    CListCtrlEx m_list;
    CIButton m_release;
    CFontSpec m_pausedButtonFont;
    int m_x = -1;
    int m_y = -1;
};
