#pragma once
// The video wall: one window showing up to 100 display channels in the cells of a layout, redrawn by a render
// thread. It owns the layout engine (CLayoutList) and through it the display adapter; it adds the window, the
// render tick, the access gate that keeps the layout from being rebuilt while other threads draw into it, the
// selection, the owner notifications and mouse and keyboard input.
//
// The access gate: threads that draw into the wall (players, panels) enter shared with BeginAccess and leave
// with EndAccess; operations that rebuild the layout take it exclusively with TryLock, which waits for the
// shared users to leave, and end with EndExclusive. The render tick never waits: it skips a pass while the
// layout is held. The thread holding the layout exclusively may enter again (shared or exclusive).

#include "core/Thread.h"
#include "display/qt/wall/LayoutList.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// The render thread: calls its tick function once every interval, the time of the tick included.
class CTimerThread2 : public CThread {
public:
    using TickFunction = void (*)(void* argument);
    ~CTimerThread2() override;
    void Configure(int intervalMs, TickFunction tick, void* argument);
    int GetInterval() const { return m_interval; }

protected:
    bool DoJob() override;

private:
    int m_interval = 33;
    std::chrono::steady_clock::time_point m_next;
    TickFunction m_tick = nullptr;
    void* m_argument = nullptr;
};

// Key messages offered to a key map.
constexpr uint32_t kWallKeyDown = 0x0100;
constexpr uint32_t kWallKeyUp = 0x0101;
// Bit of the key flags set while Alt is held.
constexpr uint32_t kWallKeyAlt = 1u << 29;

// A shortcut map the wall offers its keys to: the PTZ map first, then the GUI map (the window layer provides
// them; without one every key is declined).
class IWallKeyMap {
public:
    virtual ~IWallKeyMap() = default;
    // `key` is a virtual-key code. True when the map took the key. A key-up ends the map's held command
    // whatever key it names.
    virtual bool HandleKey(QWidget* window, uint32_t message, uint32_t key, uint32_t flags) = 0;
    // A key press or release that reached the wall. By default its virtual-key code and Alt flag go to HandleKey;
    // an auto-repeated release (X11 sends one before each repeated press of a held key) is no key-up and is
    // declined.
    virtual bool HandleKeyEvent(QWidget* window, const QKeyEvent& event);
    // The function the map calls with a command number on a key press.
    virtual void SetHandler(std::function<void(int command)> handler) = 0;
};

// The virtual-key code of a Qt key, 0 for one without.
uint32_t VirtualKeyOfQtKey(int qtKey);

// The display name of a device-layer codec code ("H264" ...), with " HW" for a hardware-decoded picture.
std::string GetCodecName(uint32_t codec, int hardware);

// code, channel (-1), cell (-1), position (-1), source string, the screen point (or a 64-bit zero), user data.
using D3DisplayCallback = void (*)(uint32_t code, int channel, int cell, int position, const std::string& source,
                                   const void* point, void* user);
using SelectionClearedCallback = void (*)(void* user);

// Owner events.
constexpr uint32_t kWallLeftPress = 0;
constexpr uint32_t kWallLeftRelease = 1;
constexpr uint32_t kWallRightPress = 2;
constexpr uint32_t kWallToggle = 4;
// The owner events of the mouse.
constexpr uint32_t kWallMouseCodes[] = {kWallLeftPress, kWallLeftRelease, kWallRightPress, kWallToggle};
constexpr int kWallCallbacks = 20;

// GUI commands the wall handles itself.
constexpr int kGuiLayoutToggle = 3;
constexpr int kGuiLayoutSelNext = 6;
constexpr int kGuiLayoutSelPrev = 7;

class CD3Display : public QWidget {
public:
    explicit CD3Display(QWidget* parent = nullptr);
    ~CD3Display() override;

    // Life ------------------------------------------------------------------------------------------------------
    // Makes the window (a child covering `parent`, or a window of its own without one), opens the layout list
    // and starts the render tick. 1 on success.
    int Create(int channelCount, int framesPerSecond, QWidget* parent, int controlId, void* userData);
    // Stops the tick, closes the layout and hides the window; 0 when the layout cannot be taken.
    int Destroy();
    bool IsCreated() const { return m_created; }

    // The access gate ---------------------------------------------------------------------------------------------
    int BeginAccess(int tries, int force);
    void EndAccess();
    int TryLock(int sleepMs, int tries);
    void EndExclusive();

    // Channel operations (any thread) ------------------------------------------------------------------------------
    int SetChannelActive(int channel, int state, int force);
    int ResetChannel(int channel);
    int SetChannelCaption(int channel, const std::string& text);
    int DrawFrame(int channel, bool isGpu, const void* picture, const std::string& sourceName,
                  const DisplayFrameInfo& frame, const std::string& extra, int rotation);
    // The same for a picture held by reference: the wall keeps the reference instead of a copy.
    int DrawFrame(int channel, const SharedPicture& picture, const std::string& sourceName,
                  const DisplayFrameInfo& frame, const std::string& extra, int rotation);
    int SetDeviceMetaText(int channel, const std::string& xml);
    // The channel's object, count and face overlays (channels 0-99: the wall keeps the record, non-zero).
    int SetObjectMeta(int channel, std::shared_ptr<CQelMeta> record);
    int SetCountMeta(int channel, std::shared_ptr<CQelMeta> record);
    int SetFaceMeta(int channel, std::shared_ptr<CQelMeta> record);
    // The counts the channel's line crossings show, from the record's line counts.
    int SetLineCrossCount(int channel, const CQelMeta& record);
    int SetChannelFont(int channel, int size, uint32_t textColour);
    int GetSelectedChannel(int* channel);
    int FindFreeChannel(int* channel, int* position);
    int GetChannelPlacement(int channel, int* position, int* cell, std::string* source);
    int AssignChannel(int channel, int position, const std::string& source);
    int SetROI(int channel, int index, int count, const POINT* points, SIZE space, const ROIAppearance* style);
    int ClearROIs(int channel);
    int SetLineCross(int channel, int index, POINT first, POINT second, SIZE space);
    int GetLineCrossStyle(int channel, int index, LineCrossAppearance* style);
    int SetLineCrossStyle(int channel, int index, const LineCrossAppearance& style);
    int ClearLineCrosses(int channel);
    int SetRegion(int channel, int index, const RegionOverlay& region);
    int ClearRegions(int channel);
    void SetEnhancementMode(int mode);
    void EnableSelection(int on);
    int ReloadLayouts(const char* firstFile, const char* secondFile, const std::string& layoutName);
    // Custom layouts rebuild the cells: they hold the layout exclusively, as every rebuild does.
    int OpenCustomLayout(const CustomGrid& grid, int first);
    int OpenCustomLayout(IDataStore& store, int key, int first);
    void ToggleSingleLayout(int position);

    // What owners set --------------------------------------------------------------------------------------------
    void SetEventCallback(uint32_t code, D3DisplayCallback callback);
    void SetSelectionClearedCallback(SelectionClearedCallback callback, void* user);
    void SetKeyMaps(std::shared_ptr<IWallKeyMap> ptz, std::shared_ptr<IWallKeyMap> gui);
    void SetHighlightTimeout(int seconds);
    void AddLayoutOptions(uint32_t bits);
    void SetCaptionFontSize(int size);
    void SetOsdFont(int size, uint32_t textColour, uint32_t backColour, int weightType);
    CLayoutList::FrameLook GetFrameLook() const { return m_layout.GetFrameLook(); }
    void SetFrameLook(const CLayoutList::FrameLook& look);
    int SnapshotFirstChannel(std::vector<uint8_t>* bmp, uint32_t option, std::string* name, std::string* timeText);
    void SetKeepAspect(int keepAspect);
    void SetCameraStatus(const std::string& cameraName, int highStatus, int lowStatus);
    void SetSingleCellToggle(int on) { m_singleCellToggle = on; }
    void SetAlwaysUseRenderThread(int on) { m_alwaysRenderThread = on; }
    // The software display path: set, the next Create makes the raster adapter; clear, the adapter is chosen as
    // the machine allows.
    void SetD3DSubversion(int on) { m_layout.SetAdapterChoice(on ? AdapterChoice::Raster : AdapterChoice::Automatic); }
    void SetLayoutName(const std::string& name) { m_layoutName = name; }
    int GetSelectionEnabled() const { return m_selectionEnabled; }
    CLayoutList& Layout() { return m_layout; }
    void* GetUserData() const { return m_user; }

    // The render tick -------------------------------------------------------------------------------------------
    // One tick: at most one pass per 28 ms, skipped while the layout is held.
    void RenderTick();
    // The interval of the render thread: 33 ms with the OpenGL adapter (or when forced), else 1000 / fps.
    int GetRenderInterval() const { return m_renderThread.GetInterval(); }
    bool IsRenderThreadRunning() const { return m_renderThread.IsRunning(); }
    uint64_t GetRenderPassCount() const { return m_renderPasses; }
    // The millisecond tick the 28 ms gate reads (tests set their own).
    void SetTickSource(std::function<uint32_t()> tick) { m_tickSource = std::move(tick); }

    // Input (the window's thread; the Qt events call these with client points) ----------------------------------
    void OnLButtonDown(POINT point, Qt::KeyboardModifiers modifiers);
    void OnMouseMove(POINT point);
    void OnLButtonUp(POINT point);
    void OnLButtonDblClk(POINT point);
    void OnMouseWheel(int delta);
    void OnRButtonDown(POINT point);
    // True when a key map took the key.
    bool PreTranslateKey(uint32_t message, uint32_t key, uint32_t flags);
    bool PreTranslateKeyEvent(const QKeyEvent& event);
    void OnGuiCommand(int command);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // A command held by a key ends when the wall loses the focus: its key-up goes elsewhere.
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Hit {
        int position = -1;
        int channel = -1;
        int cell = -1;
    };
    enum class SelectionKind { LeftPress, RightPress, DoubleClick };
    Hit HitTest(POINT point);
    // The cell's button bar gets the event first; true when it took it.
    bool BarTakes(int (CLayoutList::*operation)(POINT, int), POINT point, int cell);
    void SelectionStep(SelectionKind kind, int position, Qt::KeyboardModifiers modifiers);
    void CallOwner(uint32_t code, const Hit& hit, const void* point);
    POINT ScreenPoint(POINT client) const;
    void ClearPendingChoice();
    void ClearAlertOf(int channel);
    // Offers a key to the PTZ map and, when it declines, to the GUI map.
    template <class Offer>
    bool OfferKey(Offer offer);
    // Runs `work` inside the gate, shared (tries) or exclusive; 0 when the gate was not got.
    template <class Work>
    int Shared(int tries, int force, Work work);
    template <class Work>
    int Exclusive(int sleepMs, int tries, Work work);
    static void RenderTickThunk(void* self);
    void RestoreDefaults();

    // What a thread drawing into the wall uses: the access gate and the layout. Held apart from the window, so
    // that a window destroyed while a thread never leaves the gate can leave this part to that thread instead of
    // freeing it under it.
    struct Core {
        std::mutex gateLock;
        int useCount = 0;
        bool exclusive = false;
        std::thread::id exclusiveOwner;
        int exclusiveDepth = 0;
        CLayoutList layout;
    };
    static void Leave(Core& core);

    // How often the destructor tries Destroy (about a second each) before it leaves the layout to the thread.
    static constexpr int kDestroyAttempts = 3;

    std::shared_ptr<Core> m_core = std::make_shared<Core>();
    CLayoutList& m_layout = m_core->layout;

    int m_channelCount = 100;
    int m_fps = 30;
    void* m_user = nullptr;
    std::shared_ptr<IWallKeyMap> m_ptzKeys;
    std::shared_ptr<IWallKeyMap> m_guiKeys;
    SelectionClearedCallback m_selectionCleared = nullptr;
    void* m_selectionClearedUser = nullptr;
    int m_singleCellToggle = 1;

    int m_alwaysRenderThread = 0;
    CTimerThread2 m_renderThread;
    std::atomic<uint32_t> m_lastTick{0};
    std::function<uint32_t()> m_tickSource;
    std::atomic<uint64_t> m_renderPasses{0};
    std::string m_layoutName;
    std::atomic<int> m_selectionEnabled{1};
    int m_highlightTimeout = 0;
    int m_highlightTimer = 0;
    int64_t m_lastActivity = 0;
    std::atomic<bool> m_created{false};
    std::array<D3DisplayCallback, kWallCallbacks> m_callbacks{};
    int m_pendingClear = 0;
};
