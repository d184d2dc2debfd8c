#include "display/qt/wall/D3Display.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/Tick.h"

#include <QResizeEvent>
#include <QTimer>
#include <QTimerEvent>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// The render thread ---------------------------------------------------------------------------------------------

CTimerThread2::~CTimerThread2()
{
    StopAndJoin();
}

void CTimerThread2::Configure(int intervalMs, TickFunction tick, void* argument)
{
    m_interval = std::max(intervalMs, 1);
    m_tick = tick;
    m_argument = argument;
}

bool CTimerThread2::DoJob()
{
    // Ticks keep to a schedule of one every interval, so that time lost sleeping is not added to every
    // pass; a tick that ran late starts the schedule again from now.
    const auto now = std::chrono::steady_clock::now();
    if (m_next.time_since_epoch().count() == 0 || m_next < now - std::chrono::milliseconds(m_interval)) {
        m_next = now;
    }
    if (m_tick) {
        m_tick(m_argument);
    }
    m_next += std::chrono::milliseconds(m_interval);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(m_next - std::chrono::steady_clock::now());
    if (remaining.count() > 0) {
        if (remaining.count() >= 1000 && !SleepUnlessStopped(static_cast<int>(remaining.count() / 1000))) {
            return true;
        }
        std::this_thread::sleep_until(m_next);
    }
    return true;
}

// Names -------------------------------------------------------------------------------------------------------

std::string GetCodecName(uint32_t codec, int hardware)
{
    std::string name;
    switch (codec) {
    case 0x21:
    case 0x32:
    case 0x41:
        name = "MJPEG";
        break;
    case 0x22:
        name = "MPEG1";
        break;
    case 0x23:
        name = "MPEG2";
        break;
    case 0x24:
    case 0x31:
    case 0x42:
        name = "MPEG4";
        break;
    case 0x25:
    case 0x30:
    case 0x43:
        name = "H264";
        break;
    case 0x44:
        name = "H265";
        break;
    default:
        name = "Unknown";
        break;
    }
    if (hardware) {
        name += " HW";
    }
    return name;
}

// Life ----------------------------------------------------------------------------------------------------------

CD3Display::CD3Display(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The pan-tilt wheel's "stop" comes from a timer of this window, never from a pause of its thread.
    m_layout.SetDelayedCall([this](int ms, std::function<void()> call) { QTimer::singleShot(ms, this, std::move(call)); });
}

CD3Display::~CD3Display()
{
    // The layout goes with the window once no other thread draws into it. A thread that never leaves is not
    // waited for without end, which would hang the program's exit: the layout and the gate are left to it.
    for (int attempt = 1; !Destroy(); ++attempt) {
        if (attempt >= kDestroyAttempts) {
            WriteLogLevel(ZEM_LOG_SITE("CD3Display::~CD3Display"), 1,
                          "ERROR - the wall is still in use after %d tries; its layout is left to the thread "
                          "that holds it.\r\n",
                          attempt);
            m_renderThread.StopAndJoin();
            static auto* const left = new std::vector<std::shared_ptr<Core>>();  // never freed, on purpose
            static std::mutex leftLock;
            std::lock_guard guard(leftLock);
            left->push_back(m_core);
            break;
        }
        WriteLogLevel(ZEM_LOG_SITE("CD3Display::~CD3Display"), 1, "ERROR - the wall is still in use; waiting..\r\n");
    }
    if (m_guiKeys) {
        m_guiKeys->SetHandler(nullptr);
    }
}

void CD3Display::RenderTickThunk(void* self)
{
    static_cast<CD3Display*>(self)->RenderTick();
}

int CD3Display::Create(int channelCount, int framesPerSecond, QWidget* parent, int, void* userData)
{
    if (m_created) {
        return 0;
    }
    m_channelCount = channelCount;
    m_fps = std::max(framesPerSecond, 1);
    m_user = userData;
    if (parent) {
        setParent(parent);
        setGeometry(parent->rect());
    }
    show();
    if (!m_layout.Open(this, m_layoutName.c_str())) {
        WriteLogLevel(ZEM_LOG_SITE("CD3Display::Create"), 1, "ERROR - m_layout.Open failed..\r\n");
        Destroy();
        return 0;
    }
    if (!m_layoutName.empty()) {
        m_layout.SelectLayout(m_layoutName, 0);
    }
    m_layout.SetObjectOverlay(0);
    m_layout.SetShowSelection(1);
    CLayoutList::FrameLook look = m_layout.GetFrameLook();
    look.normal = 0xff333333;
    m_layout.SetFrameLook(look);
    m_created = true;
    // The OpenGL adapter composes on its own thread at about 30 passes a second; the raster adapter at the
    // wall's frame rate.
    const std::shared_ptr<IDirect3D> adapter = m_layout.GetAdapter();
    const bool thread = (adapter && adapter->GetKind() == 1) || m_alwaysRenderThread;
    m_renderThread.Configure(thread ? 33 : 1000 / m_fps, RenderTickThunk, this);
    m_renderThread.Start("DisplayTimer", CThread::kPriorityTimeCritical);
    if (m_guiKeys) {
        m_guiKeys->SetHandler([this](int command) { OnGuiCommand(command); });
    }
    if (m_highlightTimeout > 0 && !m_highlightTimer) {
        m_highlightTimer = startTimer(1000);
    }
    return 1;
}

int CD3Display::Destroy()
{
    if (!m_created && !m_layout.GetAdapter()) {
        return 1;
    }
    if (!TryLock(10, 100)) {
        return 0;
    }
    // The tick is joined before the layout goes, so that no late pass draws into a closed layout.
    m_renderThread.StopAndJoin();
    m_created = false;
    m_layout.SetWindowAlive(false);
    m_layout.Close();
    if (m_highlightTimer) {
        killTimer(m_highlightTimer);
        m_highlightTimer = 0;
    }
    hide();
    RestoreDefaults();
    return 1;
}

void CD3Display::RestoreDefaults()
{
    m_channelCount = 100;
    m_fps = 30;
    m_user = nullptr;
    {
        std::lock_guard guard(m_core->gateLock);
        m_core->useCount = 0;
        m_core->exclusive = false;
        m_core->exclusiveOwner = std::thread::id();
        m_core->exclusiveDepth = 0;
    }
    m_lastTick = 0;
    m_callbacks.fill(nullptr);
    m_pendingClear = 0;
    m_selectionCleared = nullptr;
    m_selectionClearedUser = nullptr;
    m_singleCellToggle = 1;
    m_selectionEnabled = 1;
    m_highlightTimeout = 0;
}

// The access gate ------------------------------------------------------------------------------------------------

int CD3Display::BeginAccess(int tries, int force)
{
    if (!m_created) {
        return 0;
    }
    Core& core = *m_core;
    for (int i = 0; i < tries; ++i) {
        {
            std::lock_guard guard(core.gateLock);
            if (!core.exclusive || force || core.exclusiveOwner == std::this_thread::get_id()) {
                ++core.useCount;
                return 1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

void CD3Display::Leave(Core& core)
{
    std::lock_guard guard(core.gateLock);
    core.useCount = std::max(core.useCount - 1, 0);
}

void CD3Display::EndAccess()
{
    Leave(*m_core);
}

int CD3Display::TryLock(int sleepMs, int tries)
{
    const auto self = std::this_thread::get_id();
    Core& core = *m_core;
    std::unique_lock guard(core.gateLock);
    if (core.exclusive && core.exclusiveOwner == self) {
        ++core.exclusiveDepth;
        return 1;
    }
    // One exclusive holder at a time: another one is waited for within the same tries.
    int attempt = 0;
    while (core.exclusive) {
        if (attempt++ >= tries) {
            return 0;
        }
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        guard.lock();
    }
    core.exclusive = true;
    core.exclusiveOwner = self;
    core.exclusiveDepth = 1;
    for (int i = 0; core.useCount > 0; ++i) {
        if (i >= tries) {
            core.exclusive = false;
            core.exclusiveOwner = std::thread::id();
            core.exclusiveDepth = 0;
            return 0;
        }
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        guard.lock();
    }
    return 1;
}

void CD3Display::EndExclusive()
{
    Core& core = *m_core;
    std::lock_guard guard(core.gateLock);
    if (!core.exclusive || core.exclusiveOwner != std::this_thread::get_id()) {
        return;
    }
    if (--core.exclusiveDepth <= 0) {
        core.exclusive = false;
        core.exclusiveOwner = std::thread::id();
        core.exclusiveDepth = 0;
    }
}

template <class Work>
int CD3Display::Shared(int tries, int force, Work work)
{
    // Left through the core taken here: a thread still inside when the window goes touches nothing of it after.
    Core& core = *m_core;
    if (!BeginAccess(tries, force)) {
        return 0;
    }
    const int result = work();
    Leave(core);
    return result;
}

template <class Work>
int CD3Display::Exclusive(int sleepMs, int tries, Work work)
{
    if (!TryLock(sleepMs, tries)) {
        return 0;
    }
    const int result = work();
    EndExclusive();
    return result;
}

// The render tick ---------------------------------------------------------------------------------------------------

void CD3Display::RenderTick()
{
    const uint32_t now = m_tickSource ? m_tickSource() : GetTickCount32();
    uint32_t last = m_lastTick;
    if ((last != 0 && now - last < 28) || !m_lastTick.compare_exchange_strong(last, now)) {
        return;
    }
    if (!BeginAccess(1, 0)) {
        return;
    }
    m_layout.Render();
    ++m_renderPasses;
    EndAccess();
}

// Window messages ---------------------------------------------------------------------------------------------------

void CD3Display::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_created) {
        return;
    }
    if (TryLock(10, 30)) {
        m_layout.Relayout();
        EndExclusive();
    } else {
        WriteLogLevel(ZEM_LOG_SITE("CD3Display::OnSize"), 1,
                      "ERROR- ************ CD3Display::OnSize failed... **********\r\n");
    }
}

void CD3Display::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_highlightTimer) {
        QWidget::timerEvent(event);
        return;
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    if (now - m_lastActivity > m_highlightTimeout) {
        m_layout.SetShowSelection(0);
    }
}

// Channel operations ------------------------------------------------------------------------------------------------

int CD3Display::SetChannelActive(int channel, int state, int force)
{
    return Shared(10, force, [&] { return m_layout.SetChannelActive(channel, state); });
}

int CD3Display::ResetChannel(int channel)
{
    return Shared(10, 0, [&] { return m_layout.StopChannelVideo(channel); });
}

int CD3Display::SetChannelCaption(int channel, const std::string& text)
{
    return Shared(1, 0, [&] { return m_layout.SetChannelName(channel, text); });
}

int CD3Display::DrawFrame(int channel, bool isGpu, const void* picture, const std::string& sourceName,
                          const DisplayFrameInfo& frame, const std::string& extra, int rotation)
{
    return Shared(1, 0, [&] { return m_layout.DrawFrame(channel, isGpu, picture, sourceName, frame, extra, rotation); });
}

int CD3Display::DrawFrame(int channel, const SharedPicture& picture, const std::string& sourceName,
                          const DisplayFrameInfo& frame, const std::string& extra, int rotation)
{
    return Shared(1, 0, [&] { return m_layout.DrawFrame(channel, picture, sourceName, frame, extra, rotation); });
}

int CD3Display::SetDeviceMetaText(int channel, const std::string& xml)
{
    return m_layout.SetDeviceMetaText(channel, xml);
}

int CD3Display::SetObjectMeta(int channel, std::shared_ptr<CQelMeta> record)
{
    return m_layout.SetAnalyticsRecord1(channel, std::move(record));
}

int CD3Display::SetFaceMeta(int channel, std::shared_ptr<CQelMeta> record)
{
    return m_layout.SetAnalyticsRecord2(channel, std::move(record));
}

int CD3Display::SetCountMeta(int channel, std::shared_ptr<CQelMeta> record)
{
    return m_layout.SetAnalyticsRecord3(channel, std::move(record));
}

int CD3Display::SetLineCrossCount(int channel, const CQelMeta& record)
{
    return m_layout.SetLineCrossCount(channel, record);
}

int CD3Display::SetChannelFont(int channel, int size, uint32_t textColour)
{
    return Exclusive(10, 10, [&] {
        const std::shared_ptr<IDirect3D> adapter = m_layout.GetAdapter();
        return adapter && adapter->SetChannelFont(channel, "Tahoma", size, textColour, 0xff000000, 1) ? 1 : 0;
    });
}

int CD3Display::GetSelectedChannel(int* channel)
{
    return Shared(1, 0, [&] { return m_layout.GetSelectedChannel(channel, nullptr, nullptr); });
}

int CD3Display::FindFreeChannel(int* channel, int* position)
{
    return Shared(1, 0, [&] { return m_layout.FindFreeChannel(channel, position); });
}

int CD3Display::GetChannelPlacement(int channel, int* position, int* cell, std::string* source)
{
    return Shared(1, 0, [&] { return m_layout.GetChannelInfo(channel, position, cell, source); });
}

int CD3Display::AssignChannel(int channel, int position, const std::string& source)
{
    return Shared(10, 0, [&] { return m_layout.AssignChannel(channel, position, source); });
}

int CD3Display::SetROI(int channel, int index, int count, const POINT* points, SIZE space, const ROIAppearance* style)
{
    return Shared(5, 0, [&] { return m_layout.SetROI(channel, index, count, points, space, style); });
}

int CD3Display::ClearROIs(int channel)
{
    return Shared(5, 0, [&] { return m_layout.ClearROIs(channel); });
}

int CD3Display::SetLineCross(int channel, int index, POINT first, POINT second, SIZE space)
{
    if (channel < 0 || channel >= kDisplayChannels) {
        return 0;
    }
    return Shared(5, 0, [&] {
        // An index past the ten lines changes nothing, as the callers expect.
        return index >= kLineSlots ? 1 : m_layout.SetLinePoints(channel, index, first, second, space);
    });
}

int CD3Display::GetLineCrossStyle(int channel, int index, LineCrossAppearance* style)
{
    return m_layout.GetLineAppearance(channel, index, style);
}

int CD3Display::SetLineCrossStyle(int channel, int index, const LineCrossAppearance& style)
{
    return m_layout.SetLineAppearance(channel, index, style);
}

int CD3Display::ClearLineCrosses(int channel)
{
    return Shared(5, 0, [&] {
        const int done = m_layout.ClearLines(channel);
        m_layout.EndEdit(CLayoutList::OverlayKind::Line, -1, -1);
        return done;
    });
}

int CD3Display::SetRegion(int channel, int index, const RegionOverlay& region)
{
    return Shared(5, 0, [&] { return m_layout.SetArea(channel, index, region); });
}

int CD3Display::ClearRegions(int channel)
{
    return Shared(5, 0, [&] { return m_layout.ResetAreas(channel); });
}

void CD3Display::SetEnhancementMode(int mode)
{
    const std::shared_ptr<IDirect3D> adapter = m_layout.GetAdapter();
    if ((adapter ? adapter->GetEnhanceMode() : -1) == mode) {
        return;
    }
    if (adapter) {
        adapter->SetEnhanceMode(mode);
    }
    Exclusive(10, 10, [&] { return m_layout.Relayout(); });
}

void CD3Display::EnableSelection(int on)
{
    m_selectionEnabled = on;
    const int target = on ? 0 : -1;
    if (m_layout.GetSelectedPosition() == target) {
        return;
    }
    m_layout.SetSelectedPosition(target);
    m_layout.ClearMultiSelection();
    m_layout.NotifyOwner(kSelectionChanged, 0, 0);
}

int CD3Display::ReloadLayouts(const char* firstFile, const char* secondFile, const std::string& layoutName)
{
    return Exclusive(10, 10, [&] {
        m_layout.LoadLayoutFiles(firstFile, secondFile);
        return m_layout.SelectLayout(layoutName, 0);
    });
}

int CD3Display::OpenCustomLayout(const CustomGrid& grid, int first)
{
    return Exclusive(10, 10, [&] { return m_layout.OpenCustomLayout(grid, first); });
}

int CD3Display::OpenCustomLayout(IDataStore& store, int key, int first)
{
    return Exclusive(10, 10, [&] { return m_layout.OpenCustomLayout(store, key, first); });
}

void CD3Display::ToggleSingleLayout(int position)
{
    if (!m_singleCellToggle) {
        return;
    }
    Exclusive(10, 10, [&] {
        const LayoutRef current = m_layout.GetCurrentLayout();
        if (!EqualsNoCase(current.name, kSingleCellLayout)) {
            // No cell to show alone: the previous layout stays as it was.
            return position >= 0 ? m_layout.SelectLayout(kSingleCellLayout, position) : 0;
        }
        const LayoutRef previous = m_layout.GetPreviousLayout();
        return m_layout.SelectLayout(previous.name, previous.firstPosition);
    });
}

// What owners set ---------------------------------------------------------------------------------------------------

void CD3Display::SetEventCallback(uint32_t code, D3DisplayCallback callback)
{
    if (code < static_cast<uint32_t>(kWallCallbacks)) {
        m_callbacks[code] = callback;
    }
}

void CD3Display::SetSelectionClearedCallback(SelectionClearedCallback callback, void* user)
{
    m_selectionCleared = callback;
    m_selectionClearedUser = user;
}

void CD3Display::SetKeyMaps(std::shared_ptr<IWallKeyMap> ptz, std::shared_ptr<IWallKeyMap> gui)
{
    m_ptzKeys = std::move(ptz);
    m_guiKeys = std::move(gui);
    if (m_created && m_guiKeys) {
        m_guiKeys->SetHandler([this](int command) { OnGuiCommand(command); });
    }
}

void CD3Display::SetHighlightTimeout(int seconds)
{
    if (m_highlightTimeout <= 0 && seconds > 0 && m_created && !m_highlightTimer) {
        m_highlightTimer = startTimer(1000);
    }
    m_highlightTimeout = seconds;
}

void CD3Display::AddLayoutOptions(uint32_t bits)
{
    m_layout.SetOptions(m_layout.GetOptions() | bits);
}

void CD3Display::SetCaptionFontSize(int size)
{
    Exclusive(20, 10, [&] {
        m_layout.SetCaptionFontSize(size);
        return 1;
    });
}

void CD3Display::SetOsdFont(int size, uint32_t textColour, uint32_t backColour, int weightType)
{
    Exclusive(20, 10, [&] {
        m_layout.SetOsdFontSize(size);
        if (const std::shared_ptr<IDirect3D> adapter = m_layout.GetAdapter()) {
            adapter->SetOsdFont("Arial", size, textColour, backColour, weightType);
        }
        return 1;
    });
}

void CD3Display::SetFrameLook(const CLayoutList::FrameLook& look)
{
    if (look == m_layout.GetFrameLook()) {
        return;
    }
    Exclusive(10, 10, [&] {
        m_layout.SetFrameLook(look);
        return m_layout.Relayout();
    });
}

int CD3Display::SnapshotFirstChannel(std::vector<uint8_t>* bmp, uint32_t option, std::string* name,
                                     std::string* timeText)
{
    return Shared(5, 0, [&] { return m_layout.SnapshotFirstChannel(bmp, option, name, timeText); });
}

void CD3Display::SetKeepAspect(int keepAspect)
{
    m_layout.SetAllChannelsOption(keepAspect);
}

void CD3Display::SetCameraStatus(const std::string& cameraName, int highStatus, int lowStatus)
{
    Shared(1, 0, [&] {
        m_layout.SetCameraStatus(cameraName, highStatus, lowStatus);
        return 1;
    });
}
