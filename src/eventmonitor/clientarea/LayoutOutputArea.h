#pragma once
// The window around one video wall: its fixed square layouts, taking a free cell for a source and giving it
// back, the pulsing highlight of cells with new events (one worker per event channel decides whether its cell is
// still inside the highlight time; a 30 ms timer moves the colour), digital zoom, the on-screen display and
// region-overlay settings. It is also the wall as the live player's display.

#include "analytics/records/VAREventMessage.h"
#include "display/qt/wall/D3Display.h"
#include "eventmonitor/core/EventClock.h"
#include "player/PlayerDisplay.h"

#include "core/Thread.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ILiveVideoPopup;

class CLayoutOutputArea : public QWidget, public IPlayerDisplay {
public:
    // How the actions below tell or ask the operator: caption, text, style (0 OK, 4 Yes/No); the button
    // pressed.
    using MessageBoxHook = std::function<int(const std::string& caption, const std::string& text, int style)>;
    static constexpr int kHighlightTimerMs = 30;
    static constexpr uint32_t kHighlightLow = 0xC500C5;   // COLORREF
    static constexpr uint32_t kHighlightHigh = 0xC596C5;
    static constexpr int kDisplayIdOffset = 17221;

    // One worker per event channel: whether the channel's cell is inside its highlight time.
    class CHighlightThread : public CThread {
    public:
        ~CHighlightThread() override;
        void Arm(CLayoutOutputArea* owner, const SystemTime& eventTime, int cell);
        void SetEventTime(const SystemTime& eventTime);
        void SetStopRequest(bool stop) { m_stop = stop; }
        bool GetStopRequest() const { return m_stop.load(); }
        bool IsHighlighting() const { return m_highlighting.load(); }

    protected:
        bool DoJob() override;

    private:
        CLayoutOutputArea* m_owner = nullptr;
        mutable std::mutex m_lock;
        SystemTime m_eventTime;
        int m_cell = -1;
        std::atomic<bool> m_stop{false};
        std::atomic<bool> m_highlighting{false};
    };

    explicit CLayoutOutputArea(QWidget* parent = nullptr);
    ~CLayoutOutputArea() override;

    // The clock the highlight time is measured on (none: local time).
    void SetClock(std::shared_ptr<IEventClock> clock);
    // Seconds a new event's cell pulses ("NewEventHighlightTime" unless set).
    void SetHighlightSeconds(int seconds) { m_highlightSeconds = seconds; }
    int GetHighlightSeconds() const;

    bool Create(int channelCount, QWidget* parent, int controlId, void* owner);
    // "#Fixed#_<rows>x<columns>" of the file (empty: the settings folder's FixedLayouts.xml; a missing file
    // leaves the wall's own layouts).
    bool SetFixedLayout(int rows, int columns, const std::string& file);
    bool OpenLayout(const std::string& file, const std::string& name);
    int GetCellCount() const { return m_cellCount; }

    void CreateHighlightThreads();
    void DestroyHighlightThreads();
    void StartHighlight(int index, const SystemTime& time);
    void StopHighlight(int index);
    int GetHighlightThreadCount() const { return static_cast<int>(m_threads.size()); }
    bool IsHighlighting(int index) const;
    uint32_t GetHighlightColour() const { return m_colour; }
    bool IsHighlightTimerRunning() const { return m_highlightTimer != 0; }

    bool AllocateCell(int* channel, const std::string& source, const std::string& caption, bool showObjects);
    void ReleaseCell(int channel);
    void SetDigitalZoomMode(bool on);
    void ApplyOsdSettings();
    // Hub 1041: every channel's region overlays take the per-user region appearance.
    int OnAnalyticsDisplaySettingsChanged();

    CD3Display& GetDisplay() { return *m_display; }

    // Snapshots and event actions ------------------------------------------------------------------------------
    // The picture of display channel 0 as a bitmap file image, its source name and its frame time as
    // "YYYYMMDDhhmmss" (the local time now when the frame has none), with a shutter flash over the area.
    bool CaptureDisplayImage(std::vector<uint8_t>& image, std::string& source, std::string& timeText, int unused = 0);
    // As a JPEG into the capture folder ("VideoCapturePath", else the program's CapturedImage), under the date
    // and, with "VideoCaptureEventFolderCreation", the suffix.
    bool SaveDisplaySnapshot(const std::string& suffix, int unused = 0);
    // Into a file the operator chooses in the save dialog ("SaveSnapshotDialog": bmp, tiff, png, jpeg or gif by
    // the file's extension; a name without one takes the chosen format's).
    bool SaveDisplaySnapshotAs(int unused = 0);
    // Reports a risk situation for the analytics device's camera to the incident platform.
    static bool ReportRiskSituation(int32_t qelDeviceID);
    // Asks, then requests the intelligent event's broadcast clip at the site of the device's camera.
    bool RequestAutoBroadcast(int32_t qelDeviceID, int32_t eventID, int unused = 0);
    // Runs the pop-up live video of the event modally.
    void ShowEventLiveVideo(int32_t eventID, const _EVENT_KEY& key, ILiveVideoPopup& dialog);

    // The folder and file name a snapshot is saved under (the capture rules; unsafe characters of the source
    // name and the suffix removed, and a suffix of "." or ".." dropped).
    static std::string SnapshotFolder(const std::string& base, const std::string& timeText, const std::string& suffix,
                                      bool eventFolders);
    static std::string SnapshotFileName(const std::string& timeText, const std::string& source,
                                        const std::string& suffix, const std::string& extension);
    // Saves a bitmap file image with the encoder the path's extension names, at quality 100. A save that fails
    // (logged with its reason) leaves no part of a file, and a file that was there stays as it was. The file is
    // written beside the user-interface thread, which handles its events meanwhile.
    static bool SavePicture(const std::vector<uint8_t>& image, const std::string& path);
    // Tests answer the operator's questions themselves.
    static void SetMessageBoxHook(MessageBoxHook hook);

    // IPlayerDisplay: the live player draws into the wall's channels.
    void* GetDeviceHandle() override { return nullptr; }
    bool IsWindow() override { return m_display->IsCreated(); }
    int DrawFrame(int channel, bool isTexture, const VDL_STREAM_DATA& picture, const std::string& name,
                  const FrameCaption& caption, int64_t value1, int64_t value2) override;
    int ResetChannel(int channel) override { return m_display->ResetChannel(channel); }
    int ReadDeviceMetaText(int channel, const std::string& text) override
    {
        return m_display->SetDeviceMetaText(channel, text);
    }
    int SetObjectMeta(int channel, std::shared_ptr<CQelMeta> record) override;
    int SetCountMeta(int channel, std::shared_ptr<CQelMeta> record) override;
    int SetFaceMeta(int channel, std::shared_ptr<CQelMeta> record) override;
    int SetLineCrossCount(int channel, const CQelMeta& record) override
    {
        return m_display->SetLineCrossCount(channel, record);
    }
    int GetAnalyticsDisplay(int channel) override;
    // Pictures the wall took, per channel (tests and benches: the first live picture of a cell).
    uint64_t GetDrawnFrames(int channel) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

private:
    SystemTime Now() const;
    void PulseHighlight();
    void SetCellHighlight(int channel, bool on);
    void CloseArea();

    std::unique_ptr<CD3Display> m_display;
    // The two images made on the display adapter: the logo and an empty one.
    D3D::IMAGE* m_logoImage = nullptr;
    D3D::IMAGE* m_emptyImage = nullptr;
    std::shared_ptr<IEventClock> m_clock;
    int m_cellCount = 1;
    int m_channelCount = 1;
    std::atomic<int> m_highlightSeconds{-1};
    uint32_t m_colour = kHighlightLow;
    int m_step = 15;
    int m_highlightTimer = 0;
    std::vector<std::unique_ptr<CHighlightThread>> m_threads;
    std::array<std::atomic<uint64_t>, 100> m_drawn{};
    bool m_created = false;
};
