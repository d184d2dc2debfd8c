#pragma once
// The search conditions of the corrective-measure search: a time range, the cameras whose analytics devices are
// searched and the corrective-measure conditions. It does not search: the result list's owner copies the
// conditions in, runs it and takes them back after OK.

#include "app/DlgBaseForZem.h"
#include "core/SystemTime.h"
#include "panels/QelDevSelectPanel.h"

#include <functional>
#include <memory>

class CWaiting;

class CCorrectiveMeasurePanel;
class COkClosePanel;
class CTimeSelectPanel;
struct CorrectiveMeasureSources;
struct EventActionSearchConditions;

class CDlgSearchCorrectiveMeasureBase : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kTimePanelId = 34560;
    static constexpr int kDevicePanelId = 34561;
    static constexpr int kMeasurePanelId = 34562;
    static constexpr int kOkClosePanelId = 34559;
    static constexpr int kCaptionText = 95;
    static constexpr int kTimeCaptionText = 82;
    static constexpr int kNoCameraText = 109;
    static constexpr int kWidth = 1140;
    static constexpr int kHeight = 840;
    static constexpr int kWaitingMs = 300;  // the least time the waiting pop-up shows

    // Without sources the program's events and users are listed; without a store its configuration store.
    explicit CDlgSearchCorrectiveMeasureBase(QWidget* parent = nullptr, IDataStore* store = nullptr,
                                             const CorrectiveMeasureSources* sources = nullptr);
    ~CDlgSearchCorrectiveMeasureBase() override;

    // The conditions (set before exec; after OK they are what the panels hold).
    SystemTime m_start{};
    bool m_useStart = false;
    SystemTime m_end{};
    bool m_useEnd = false;
    CameraSelection m_devices;
    bool m_devicesChosen = false;

    bool OnInitDialog() override;
    // Refuses without a camera (109) or with incomplete measure conditions; else takes the panels' values.
    void OnOK() override;
    void OnCancel() override;

    CTimeSelectPanel& TimePanel() { return *m_time; }
    CQelDevSelectPanel& DevicePanel() { return *m_device; }
    CCorrectiveMeasurePanel& MeasurePanel() { return *m_measure; }
    COkClosePanel& OkClosePanel() { return *m_okClose; }

    // The message box (tests replace it).
    std::function<void(const std::string& text)> m_showMessage;

    // The OK/close panel ends the dialog directly: its OK goes through the checks.
    void done(int result) override;

protected:
    std::unique_ptr<CTimeSelectPanel> m_time;
    std::unique_ptr<CQelDevSelectPanel> m_device;
    std::unique_ptr<CCorrectiveMeasurePanel> m_measure;
    std::unique_ptr<COkClosePanel> m_okClose;

private:
    bool m_ending = false;
    // Up while the panels are made, gone after its least time (kWaitingMs).
    std::unique_ptr<CWaiting> m_waiting;
};

class CDlgSearchCorrectiveMeasure : public CDlgSearchCorrectiveMeasureBase {
    Q_OBJECT
public:
    using CDlgSearchCorrectiveMeasureBase::CDlgSearchCorrectiveMeasureBase;
    bool OnInitDialog() override;
    // The title bar and the panels at their fixed places.
    void LayoutWindow();

protected:
    void DrawContent(QPainter& painter) override;
};

// Opens the dialog on the conditions: the time range and cameras only when they are in force, the measure
// conditions always; after OK the conditions are the dialog's. The cameras are kept by group as the operator
// chose them (the conditions name analytics devices). False after cancel, conditions unchanged.
class CCorrectiveMeasureConditionDialog {
public:
    bool Run(QWidget* parent, EventActionSearchConditions& conditions);
    // The analytics devices of the chosen cameras (store number, device key), each once.
    static void DevicesOf(const CameraSelection& selection, EventActionSearchConditions& conditions);

    // Made dialog's hook before exec (tests press its buttons).
    std::function<void(CDlgSearchCorrectiveMeasure& dialog)> m_beforeExec;

private:
    CameraSelection m_selection;
};
