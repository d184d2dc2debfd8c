#include "eventmonitor/clientarea/LayoutOutputArea.h"

#include "analytics/catalogues/QelUserSettings.h"
#include "app/WallKeyMaps.h"
#include "app/WallPicture.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/ZemError.h"
#include "display/VideoDecoder.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "ui/windows/WMManager.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

// The icons the wall draws for marks and selection boxes, under the program folder.
const std::pair<int, const char*> kImageTable[] = {
    {2, "Image/Pinned.png"},
    {6, "Image/CheckBox_Checked.png"},
    {7, "Image/CheckBox_Indeterminate.png"},
    {8, "Image/CheckBox_Unchecked.png"},
};

// "r,g,b" in decimal (the stored form) as the display adapter takes its text colours, 0xRRGGBB (red in the high
// byte, as its style colours are); the fallback (the same form) when the text is not that.
uint32_t DecimalRgb(const std::string& text, uint32_t fallback)
{
    int r = 0;
    int g = 0;
    int b = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d", &r, &g, &b) != 3) {
        return fallback;
    }
    return (static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16) | (static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8) |
           static_cast<uint32_t>(std::clamp(b, 0, 255));
}

}  // namespace

// Highlight workers -------------------------------------------------------------------------------------------------

CLayoutOutputArea::CHighlightThread::~CHighlightThread()
{
    StopAndJoin();
}

void CLayoutOutputArea::CHighlightThread::Arm(CLayoutOutputArea* owner, const SystemTime& eventTime, int cell)
{
    std::lock_guard guard(m_lock);
    m_owner = owner;
    m_eventTime = eventTime;
    m_cell = cell;
}

void CLayoutOutputArea::CHighlightThread::SetEventTime(const SystemTime& eventTime)
{
    std::lock_guard guard(m_lock);
    m_eventTime = eventTime;
}

bool CLayoutOutputArea::CHighlightThread::DoJob()
{
    while (KeepRunning()) {
        if (!SleepUnlessStopped(std::chrono::milliseconds(50))) {
            break;
        }
        SystemTime eventTime;
        CLayoutOutputArea* owner = nullptr;
        {
            std::lock_guard guard(m_lock);
            eventTime = m_eventTime;
            owner = m_owner;
        }
        const SystemTime now = owner != nullptr ? owner->Now() : GetLocalSystemTime();
        const int64_t elapsed = SystemTimeDiffMs(now, eventTime);
        const int limit = owner != nullptr ? owner->GetHighlightSeconds() : 10;
        // A time ahead of the clock counts as expired, as an elapsed time that is too large.
        if (elapsed < 0 || elapsed / 1000 > limit || m_stop) {
            m_highlighting = false;
            return true;
        }
        m_highlighting = true;
    }
    return true;
}

// Area ---------------------------------------------------------------------------------------------------------------

CLayoutOutputArea::CLayoutOutputArea(QWidget* parent)
    : QWidget(parent), m_display(std::make_unique<CD3Display>()), m_clock(std::make_shared<CLocalEventClock>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CLayoutOutputArea::~CLayoutOutputArea()
{
    CloseArea();
}

void CLayoutOutputArea::SetClock(std::shared_ptr<IEventClock> clock)
{
    if (clock) {
        m_clock = std::move(clock);
    }
}

SystemTime CLayoutOutputArea::Now() const
{
    return m_clock->Now();
}

int CLayoutOutputArea::GetHighlightSeconds() const
{
    const int set = m_highlightSeconds.load();
    return set >= 0 ? set : CGlobalLocalInfo::GetInstance().Values()->AppSettings.NewEventHighlightTime;
}

bool CLayoutOutputArea::Create(int channelCount, QWidget* parent, int controlId, void* owner)
{
    setParent(parent);
    setObjectName(QString::number(controlId));
    show();
    m_channelCount = std::max(1, channelCount);
    // The software display path of this computer's video settings; before they are loaded, the safe one.
    CGlobalSystemSettingInfo& system = CGlobalDBInfo::GetInstance().GetSystemSettingInfo();
    m_display->SetD3DSubversion(system.IsScreenVideoLoaded() ? system.GetScreenVideo().GetUseD3DSubversion() : 1);
    const std::string base = CPathEnvironments::GetInstance().GetBaseFolder();
    for (const auto& [index, file] : kImageTable) {
        m_display->Layout().RegisterIcon(index, (std::filesystem::path(base) / file).string());
    }
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    InstallWallKeyMaps(*m_display);
    if (!m_display->Create(m_channelCount, values->MaxFPS > 0 ? values->MaxFPS : 30, this, controlId + kDisplayIdOffset,
                           owner)) {
        CZemError::GetInstance().SetLastError("CLayoutOutputArea::Create", 69, "Create display failed", 69);
        return false;
    }
    // The logo and an empty image on the display adapter (the adapter makes none for an empty path).
    if (const std::shared_ptr<IDirect3D> adapter = m_display->Layout().GetAdapter()) {
        const std::string logo = (std::filesystem::path(base) / "Image" / "Logo.jpg").string();
        adapter->CreateImage(logo.c_str(), &m_logoImage);
        adapter->CreateImage("", &m_emptyImage);
    }
    m_display->SetEnhancementMode(CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetSharpVideoMode());
    m_display->AddLayoutOptions(0x9A);
    // The display's own countdown: its selection highlight goes after five seconds without a click.
    m_display->SetHighlightTimeout(5);
    const CQelUserSettings& user = CQelUserSettings::GetInstance();
    if (m_display->TryLock(20, 10)) {
        m_display->Layout().SetTextFont(0, 0, user.GetFontSize());
        m_display->Layout().SetAnalyticsLook(user.GetLineWidth(), user.GetFontSize() + 2);
        m_display->EndExclusive();
    }
    CWMManagerEx::GetInstance()->Register(this, UM_ANALYTICS_DISPLAY_CHANGED);
    m_created = true;
    resizeEvent(nullptr);
    return true;
}

bool CLayoutOutputArea::SetFixedLayout(int rows, int columns, const std::string& file)
{
    if (rows < 1 || columns < 1) {
        return false;
    }
    std::string path = file;
    if (path.empty()) {
        path = (std::filesystem::path(CPathEnvironments::GetInstance().GetSettingFolder()) / "FixedLayouts.xml").string();
    }
    return OpenLayout(path, "#Fixed#_" + std::to_string(rows) + "x" + std::to_string(columns));
}

bool CLayoutOutputArea::OpenLayout(const std::string& file, const std::string& name)
{
    std::error_code error;
    if (!file.empty() && std::filesystem::is_regular_file(file, error)) {
        m_display->ReloadLayouts(file.c_str(), file.c_str(), name);
    } else if (m_display->TryLock(10, 10)) {
        // No layout file: the wall's own fixed layouts.
        m_display->Layout().SelectLayout(name, 0);
        m_display->EndExclusive();
    }
    m_cellCount = std::max(1, m_display->Layout().GetCellCount());
    return true;
}

// Highlight ------------------------------------------------------------------------------------------------------------

void CLayoutOutputArea::CreateHighlightThreads()
{
    const int count = CGlobalLocalInfo::GetInstance().Values()->EventMonitorDef.MaxChannel;
    m_threads.clear();
    for (int i = 0; i < std::max(1, count); ++i) {
        m_threads.push_back(std::make_unique<CHighlightThread>());
    }
}

void CLayoutOutputArea::DestroyHighlightThreads()
{
    for (auto& thread : m_threads) {
        thread->Stop();
    }
    for (auto& thread : m_threads) {
        thread->Wait(2);
    }
    m_threads.clear();
}

void CLayoutOutputArea::StartHighlight(int index, const SystemTime& time)
{
    bool any = false;
    for (const auto& thread : m_threads) {
        any = any || thread->IsHighlighting();
    }
    if (!any) {
        if (m_highlightTimer != 0) {
            killTimer(m_highlightTimer);
        }
        m_highlightTimer = startTimer(kHighlightTimerMs, Qt::PreciseTimer);
    }
    if (index < 0 || index >= static_cast<int>(m_threads.size())) {
        return;
    }
    CHighlightThread& thread = *m_threads[static_cast<size_t>(index)];
    if (!thread.IsRunning() || thread.IsStopRequested()) {
        if (IsValidSystemTime(time)) {
            thread.Arm(this, time, index);
            thread.Start("CHighlightThread [" + std::to_string(index) + "]");
        }
    } else {
        thread.SetEventTime(time);
    }
    thread.SetStopRequest(false);
}

void CLayoutOutputArea::StopHighlight(int index)
{
    if (m_threads.empty() || index < 0 || index >= static_cast<int>(m_threads.size())) {
        return;
    }
    m_threads[static_cast<size_t>(index)]->SetStopRequest(true);
    SetCellHighlight(index, false);
    bool any = false;
    for (const auto& thread : m_threads) {
        any = any || (thread->IsHighlighting() && !thread->GetStopRequest());
    }
    if (!any && m_highlightTimer != 0) {
        killTimer(m_highlightTimer);
        m_highlightTimer = 0;
    }
}

bool CLayoutOutputArea::IsHighlighting(int index) const
{
    return index >= 0 && index < static_cast<int>(m_threads.size()) && m_threads[static_cast<size_t>(index)]->IsHighlighting();
}

void CLayoutOutputArea::SetCellHighlight(int channel, bool on)
{
    int position = -1;
    int cell = -1;
    if (m_display->Layout().GetChannelInfo(channel, &position, &cell, nullptr) && cell >= 0) {
        m_display->Layout().SetCellTag(cell, on ? 1 : 0);
    }
}

void CLayoutOutputArea::PulseHighlight()
{
    const int count = std::min(std::min(m_cellCount, static_cast<int>(m_threads.size())), 100);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        any = any || m_threads[static_cast<size_t>(i)]->IsHighlighting();
    }
    if (any) {
        if (m_colour == kHighlightHigh) {
            m_step = -15;
        } else if (m_colour == kHighlightLow) {
            m_step = 15;
        }
        const uint32_t middle = (((m_colour >> 8) & 0xFF) + static_cast<uint32_t>(m_step)) & 0xFF;
        m_colour = (m_colour & 0xFF00FF) | (middle << 8);
        CLayoutList::FrameLook look = m_display->GetFrameLook();
        look.alert = ArgbOf(m_colour);
        m_display->SetFrameLook(look);
    }
    for (int i = 0; i < count; ++i) {
        SetCellHighlight(i, m_threads[static_cast<size_t>(i)]->IsHighlighting());
    }
}

void CLayoutOutputArea::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_highlightTimer) {
        PulseHighlight();
        return;
    }
    QWidget::timerEvent(event);
}

// Cells ----------------------------------------------------------------------------------------------------------------

bool CLayoutOutputArea::AllocateCell(int* channel, const std::string& source, const std::string& caption,
                                     bool showObjects)
{
    *channel = -1;
    int free = -1;
    int position = 0;
    if (!m_display->FindFreeChannel(&free, &position) || free < 0 || position < 0) {
        return false;
    }
    m_display->AssignChannel(free, position, source);
    m_display->ResetChannel(free);
    m_display->SetChannelCaption(free, caption);
    m_display->Layout().SetAnalyticsOverlayMode(free, showObjects ? 2 : 0);
    if (m_display->BeginAccess(10, 0)) {
        m_display->Layout().SetChannelActive(free, 1);
        m_display->EndAccess();
    }
    *channel = free;
    return true;
}

void CLayoutOutputArea::ReleaseCell(int channel)
{
    m_display->ClearROIs(channel);
    m_display->ClearRegions(channel);
    m_display->ClearLineCrosses(channel);
    if (m_display->BeginAccess(10, 0)) {
        m_display->Layout().SetChannelActive(channel, 0);
        m_display->EndAccess();
    }
}

void CLayoutOutputArea::SetDigitalZoomMode(bool on)
{
    m_display->EnableSelection(on ? 1 : 0);
    if (m_display->BeginAccess(5, 0)) {
        if (!on) {
            std::lock_guard guard(m_display->Layout().ViewLock());
            for (int k = 0; k < m_display->Layout().GetCellCount(); ++k) {
                if (CCell* cell = m_display->Layout().GetCell(k)) {
                    cell->ClearZoom(false);
                }
            }
        }
        m_display->Layout().SetZoomMode(on ? 1 : 0);
        m_display->EndAccess();
    }
}

void CLayoutOutputArea::ApplyOsdSettings()
{
    const CLocalScreenOSD osd = CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetScreenOSD();
    m_display->SetEnhancementMode(CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetSharpVideoMode());
    m_display->SetOsdFont(osd.GetTextSize(), DecimalRgb(osd.GetTextColor(), 0xFFFFFF),
                          DecimalRgb(osd.GetBgColor(), 0x000000), 0);
    CLayoutList::FrameLook look = m_display->GetFrameLook();
    if (osd.GetCellLineSize() > 0 && look.width != osd.GetCellLineSize()) {
        look.width = osd.GetCellLineSize();
        m_display->SetFrameLook(look);
        if (m_display->TryLock(10, 10)) {
            m_display->Layout().RecalcCellRects();
            m_display->EndExclusive();
        }
    }
}

int CLayoutOutputArea::OnAnalyticsDisplaySettingsChanged()
{
    // The appearance only: the overlays keep their index, mark and texts, which would otherwise be reset (-1, 0,
    // none) and take the crowd areas' labels and the region numbers off every cell until its event comes again.
    const CQelUserSettings::CROIAppearance& look = CQelUserSettings::GetInstance().GetROIAppearance();
    for (int c = 0; c < std::min(m_cellCount, 100); ++c) {
        CDisplayChannel* channel = m_display->Layout().Channel(c);
        if (channel == nullptr) {
            continue;
        }
        CScopedLock section(channel->section);
        for (CDisplayRegion& roi : channel->rois) {
            ROIAppearance& appearance = roi.appearance;
            appearance.width = look.GetLineWidth();
            appearance.lineColour = look.GetLineColorRef();
            appearance.fillColour = look.GetFillColorRef();
            appearance.lineAlpha = static_cast<uint8_t>(std::clamp(look.GetLineOpacity(), 0, 255));
            appearance.fillAlpha = static_cast<uint8_t>(std::clamp(look.GetFillOpacity(), 0, 255));
            appearance.visible = 1;
        }
    }
    return 0;
}

// Player display -------------------------------------------------------------------------------------------------------

int CLayoutOutputArea::DrawFrame(int channel, bool isTexture, const VDL_STREAM_DATA& picture, const std::string& name,
                                 const FrameCaption& caption, int64_t, int64_t)
{
    const int taken =
        DrawDecodedPicture(*m_display, channel, isTexture, picture, name, MakeFrameInfo(caption), caption.rotation);
    if (taken != 0 && channel >= 0 && channel < 100) {
        ++m_drawn[static_cast<size_t>(channel)];
        // Once a run: the moment the operator first sees a camera live (the demo and its start-up bench wait for it).
        static std::atomic<bool> s_firstPictureLogged{false};
        if (!s_firstPictureLogged.load(std::memory_order_relaxed) && !s_firstPictureLogged.exchange(true)) {
            WriteLog(ZEM_LOG_SITE("CLayoutOutputArea::DrawFrame"), "INFO - First live picture (cell channel %d)\r\n",
                     channel);
        }
    }
    return taken;
}

uint64_t CLayoutOutputArea::GetDrawnFrames(int channel) const
{
    return channel >= 0 && channel < 100 ? m_drawn[static_cast<size_t>(channel)].load() : 0;
}

int CLayoutOutputArea::SetObjectMeta(int channel, std::shared_ptr<CQelMeta> record)
{
    return m_display->SetObjectMeta(channel, std::move(record));
}

int CLayoutOutputArea::SetCountMeta(int channel, std::shared_ptr<CQelMeta> record)
{
    return m_display->SetCountMeta(channel, std::move(record));
}

int CLayoutOutputArea::SetFaceMeta(int channel, std::shared_ptr<CQelMeta> record)
{
    return m_display->SetFaceMeta(channel, std::move(record));
}

int CLayoutOutputArea::GetAnalyticsDisplay(int channel)
{
    return m_display->Layout().GetAnalyticsOverlayMode(channel);
}

// Window -----------------------------------------------------------------------------------------------------------------

bool CLayoutOutputArea::event(QEvent* e)
{
    if (CHubEvent* hub = CHubEvent::From(e)) {
        if (hub->Message() == UM_ANALYTICS_DISPLAY_CHANGED) {
            hub->SetResult(OnAnalyticsDisplaySettingsChanged());
        }
        return true;
    }
    return QWidget::event(e);
}

void CLayoutOutputArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(90, 90, 90));
}

void CLayoutOutputArea::resizeEvent(QResizeEvent*)
{
    if (m_created) {
        m_display->setGeometry(6, 4, std::max(0, width() - 12), std::max(0, height() - 8));
    }
    update();
}

void CLayoutOutputArea::CloseArea()
{
    if (!m_created) {
        return;
    }
    m_created = false;
    CWMManagerEx::GetInstance()->Unregister(this);
    if (m_highlightTimer != 0) {
        killTimer(m_highlightTimer);
        m_highlightTimer = 0;
    }
    DestroyHighlightThreads();
    if (const std::shared_ptr<IDirect3D> adapter = m_display->Layout().GetAdapter()) {
        for (D3D::IMAGE** image : {&m_logoImage, &m_emptyImage}) {
            if (*image != nullptr) {
                adapter->DestroyImage(*image);
                *image = nullptr;
            }
        }
    }
    m_display->Destroy();
}
