#pragma once
// The detail monitor: the operator's second window, where one event is worked on. Below its caption bar a tool
// bar of three mutually exclusive buttons chooses which of three work areas, stacked in the same place, is
// visible: the corrective-measure input (0), the corrective-measure search (1) and the intelligent search (2).
// The work areas belong to a later library; the program gives the monitor a way to make them, and until it
// does the monitor makes empty areas of the common base.
//
// A double click on an event of the event monitor (hub UM_EVENT_CHOSEN, 1124) brings the window up, restored
// and in front, with the input area chosen. A live analytics record reaches the current area on the analytics
// threads (the controller hands it over).

#include "app/BaseMonitor.h"
#include "app/ToolBarBase.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CVAR;

// The common base of the three work areas: a child window filled with its background colour, with the area's
// contents on top. A derived area builds its children in CreateContents and places them in LayoutChildren.
class CDetailMonitorClientAreaBase : public QWidget {
public:
    static constexpr uint32_t kBackground = 0x585858;

    CDetailMonitorClientAreaBase();
    ~CDetailMonitorClientAreaBase() override;

    // Makes the area a visible child of the parent under the control id, registers it for the configuration
    // reload messages (1033, 1034), then CreateContents and LayoutChildren. False (with the thread's last error)
    // when anything fails.
    bool Create(QWidget* parent, int controlId);
    int GetControlId() const { return m_controlId; }
    uint32_t GetBackground() const { return m_background; }

    virtual bool CreateContents() = 0;
    // A live analytics record, on an analytics thread; the base drops it.
    virtual void OnAnalyticsRecord(const std::shared_ptr<CVAR>& record);
    // Paints over the background; the base draws nothing.
    virtual void DrawContents(QPainter& painter);
    virtual void LayoutChildren() = 0;
    // The area was just shown / hidden.
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;

protected:
    // The configuration is being rebuilt (1033) / was rebuilt (1034); the base does nothing.
    virtual void OnReloadConfiguration() {}
    virtual void OnConfigurationReloaded() {}

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    uint32_t m_background = kBackground;

private:
    int m_controlId = 0;
};

// The tool bar: three grouped image buttons on the bar's background.
class CDetailMonitorToolBar : public CToolBarBase {
    Q_OBJECT
public:
    static constexpr int kInputButton = 20001;
    static constexpr int kSearchButton = 20002;
    static constexpr int kIntelligentSearchButton = 20003;
    static constexpr int kLeftBitmap = 154;
    static constexpr int kRightBitmap = 156;
    static constexpr int kMiddleBitmap = 155;
    // The caption starts clear of the divider after the button's icon (the divider sits at x = 30).
    static constexpr int kCaptionIndent = 37;

    CDetailMonitorToolBar();
    ~CDetailMonitorToolBar() override;

    // Makes the bar a child of the parent under the id, with its buttons (button 20001 selected), registered
    // for UM_EVENT_CHOSEN. False (with the thread's last error) when a button cannot be made.
    bool Create(QWidget* parent, int controlId);
    // Places the buttons edge to edge from (-1, 2).
    void LayoutButtons();
    CIButton* Button(int id) const;
    // The selected button's id (0 when none).
    int GetSelectedButton() const;
    void SelectButton(int id);

signals:
    // The operator chose an area (0, 1, 2), or an event was chosen in the event monitor (area 0).
    void areaChosen(int area);
    void eventChosen();

protected:
    bool event(QEvent* event) override;
    void OnLayoutBar(int width, int height) override;
    void OnDrawBar(QPainter& painter) override;

private:
    void OnButton(int id, int code);

    std::array<std::unique_ptr<CGButton>, 3> m_buttons;
    // A group id of the process's own: the buttons of another bar are never coupled to these.
    int m_groupId = 0;
};

class CDetailMonitorBase : public CBaseMonitor {
    Q_OBJECT
public:
    static constexpr int kTemplate = 103;
    static constexpr int kToolBarId = 30001;
    static constexpr int kInputAreaId = 30002;
    static constexpr int kSearchAreaId = 30003;
    static constexpr int kIntelligentSearchAreaId = 30004;
    static constexpr int kAreaCount = 3;
    static constexpr int kCreateFailedText = 137;

    // Makes the work area of an index (0 input, 1 search, 2 intelligent search); none when it cannot.
    using AreaFactory = std::function<std::unique_ptr<CDetailMonitorClientAreaBase>(int index)>;
    // The program's factory of the work areas (none: empty areas).
    static void SetAreaFactory(AreaFactory factory);
    // The factory installed so far (none: empty areas), so that parts of the program can add theirs to it.
    static AreaFactory GetAreaFactory();

    CDetailMonitorBase();
    ~CDetailMonitorBase() override;

    bool OnInitDialog() override;
    // Whether OnInitDialog made everything (when not, the program was asked to end).
    bool IsCreated() const { return m_created; }

    // Hides the current area (then Deactivate) and shows the new one (then Activate); nothing for an index
    // above 2 or the current one.
    void SelectArea(int index);
    int GetCurrentArea() const { return m_current.load(); }
    CDetailMonitorClientAreaBase* Area(int index) const;
    CDetailMonitorToolBar& ToolBar() { return m_toolBar; }
    // A live analytics record for the current area (analytics threads); false when there is none.
    bool OnAnalyticsRecord(const std::shared_ptr<CVAR>& record);
    // Shows the monitor restored and in front with the input area (an event was chosen).
    void OnEventChosen();

protected:
    void LayoutChildren() override;
    // The failure of a step: the error recorded, the areas deleted, the operator told, the program ended.
    void FailInit(const char* text, int code);
    // The message box of a failure; the program's asks the operator (tests replace it).
    virtual void ShowCreateFailure(const std::string& text);
    // Ends the program's loop (tests keep theirs).
    virtual void EndProgram();

    CDetailMonitorToolBar m_toolBar;

private:
    void DeleteAreas();

    std::atomic<int> m_current{0};
    // The areas live while the analytics threads may read them: replaced only under the lock.
    mutable std::mutex m_areaLock;
    std::array<std::unique_ptr<CDetailMonitorClientAreaBase>, kAreaCount> m_areas;
    bool m_created = false;
};

class CDetailMonitor : public CDetailMonitorBase {
    Q_OBJECT
public:
    CDetailMonitor();
    bool OnInitDialog() override;
};

// The area made when the program gives no factory: the background and nothing on it.
class CEmptyWorkArea : public CDetailMonitorClientAreaBase {
public:
    bool CreateContents() override { return true; }
    void LayoutChildren() override {}
    void Activate() override { m_active = true; }
    void Deactivate() override { m_active = false; }
    bool IsActive() const { return m_active; }

private:
    bool m_active = false;
};
