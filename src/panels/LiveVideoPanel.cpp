#include "panels/LiveVideoPanel.h"

#include "analytics/records/VAR.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "data/DataStore.h"
#include "display/qt/wall/D3Display.h"
#include "eventmonitor/clientarea/DeviceRuleOverlays.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "eventmonitor/core/EventRecords.h"
#include "panels/DlgVideoPopups.h"
#include "management/GlobalDBInfo.h"
#include "management/DBStore.h"
#include "player/SyncPlayerLive.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QPainter>

#include <filesystem>
#include <mutex>

namespace livepanel {

class CSyncPlayerLiveAdapter : public ILivePanelPlayer {
public:
    explicit CSyncPlayerLiveAdapter(int channels) : m_player(channels) {}
    ~CSyncPlayerLiveAdapter() override { Close(); }

    bool Open(IPlayerDisplay* display, IDataStore* store) override
    {
        m_player.SetDisplay(display);
        m_player.SetDataStore(store);
        std::lock_guard guard(m_lock);
        m_open = m_player.Open();
        return m_open;
    }
    void Close() override
    {
        std::lock_guard guard(m_lock);
        if (m_open) {
            m_player.Close();
            m_open = false;
        }
    }
    bool ConnectDevice(const SyncDeviceKey& key, int channel) override { return m_player.ConnectDevice(key, channel); }
    bool ConnectCamera(const SyncDeviceKey& key, int channel) override { return m_player.ConnectCamera(key, channel); }
    bool DisconnectDevice(const SyncDeviceKey& key, int channel) override
    {
        return m_player.DisconnectDevice(key, channel);
    }
    bool DisconnectCamera(const SyncDeviceKey& key, int channel) override
    {
        return m_player.DisconnectCamera(key, channel);
    }
    // Any thread: records keep coming from the analytics threads until the player is closed.
    void PushVAR(const std::shared_ptr<CVAR>& record) override
    {
        std::lock_guard guard(m_lock);
        if (m_open) {
            m_player.PushVAR(record);
        }
    }
    void SetActive(bool active) override { m_player.SetActive(active); }
    bool IsActive() const override { return m_player.IsActive(); }
    void ApplySettings(const PanelPlayerSettings& settings) override
    {
        settings.ApplyTo(m_player);
        m_player.SetDisplayVAObjectColor(settings.displayObjectColour);
    }

private:
    std::mutex m_lock;
    CSyncPlayerLive m_player;
    bool m_open = false;
};

struct ButtonSpec {
    int id;
    int bitmap;
    int toolTip;
};
constexpr ButtonSpec kButtons[] = {{CLiveVideoPanel::kBroadcast, 294, 238},
                                   {CLiveVideoPanel::kOverlay, 292, 237},
                                   {CLiveVideoPanel::kPopupCell, 293, 239},
                                   {CLiveVideoPanel::kPopupSite, 295, 240},
                                   {CLiveVideoPanel::kPopupDevice, 334, 384}};
// Layout order of the buttons (the visibility flags' order).
constexpr int kLayoutOrder[] = {CLiveVideoPanel::kBroadcast, CLiveVideoPanel::kOverlay, CLiveVideoPanel::kPopupSite,
                                CLiveVideoPanel::kPopupDevice, CLiveVideoPanel::kPopupCell};
constexpr int kNoEventText = 333;
constexpr int kCellPopupTitle = 255;
constexpr int kSitePopupTitle = 240;
constexpr int kDevicePopupTitle = 384;
constexpr const char* kPopupLayout = "#Fixed#_5x3-1+6";

LivePanelBroadcast& BroadcastHook()
{
    static LivePanelBroadcast hook;
    return hook;
}

}  // namespace livepanel

std::unique_ptr<ILivePanelPlayer> MakeSyncPlayerLive(int channels)
{
    return std::make_unique<livepanel::CSyncPlayerLiveAdapter>(channels);
}

void SetLivePanelBroadcast(LivePanelBroadcast broadcast)
{
    livepanel::BroadcastHook() = std::move(broadcast);
}

CLiveVideoPanel::CLiveVideoPanel(std::unique_ptr<ILivePanelPlayer> player, IDataStore* store)
    : m_player(std::move(player)), m_store(store)
{
    m_showMessage = [this](int text) { ShowClientMessageBox(GetProductName(), LangText(text), 0, this); };
    m_broadcast = [this](int32_t qelDeviceId, int32_t eventId) {
        const LivePanelBroadcast& hook = livepanel::BroadcastHook();
        if (!hook || m_area == nullptr) {
            WriteLogLevel(ZEM_LOG_SITE("CLiveVideoPanel::OnBroadcast"), 1,
                          "ERROR - No broadcast service in this client.\r\n");
            return false;
        }
        return hook(*m_area, qelDeviceId, eventId);
    };
    m_runPopup = [this](const LivePopupRequest& request) { RunPopup(request); };
}

CLiveVideoPanel::~CLiveVideoPanel()
{
    if (m_area != nullptr) {
        m_area->GetDisplay().Layout().SetNotifyCallback(nullptr, nullptr);
    }
    if (m_player) {
        m_player->Close();
    }
}

IDataStore& CLiveVideoPanel::Store() const
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

CIButton* CLiveVideoPanel::Button(int controlId) const
{
    const int index = controlId - kBroadcast;
    return index >= 0 && index < 5 ? m_buttons[static_cast<size_t>(index)] : nullptr;
}

void CLiveVideoPanel::HideButton(int index)
{
    if (index >= 0 && index < 5) {
        m_visible[static_cast<size_t>(index)] = false;
    }
}

bool CLiveVideoPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    m_area = new CLayoutOutputArea();
    if (!m_area->Create(kChannels, this, kAreaId, this)) {
        return false;
    }
    if (!m_fixedLayout.empty()) {
        m_area->SetFixedLayout(1, 1, std::string());
        m_area->OpenLayout(
            (std::filesystem::path(CPathEnvironments::GetInstance().GetSettingFolder()) / "FixedLayouts.xml").string(),
            m_fixedLayout);
    } else {
        m_area->SetFixedLayout(3, 3, std::string());  // room for every channel
    }
    for (const livepanel::ButtonSpec& spec : livepanel::kButtons) {
        CIButton* button = spec.id == kOverlay ? new CTButton(this) : new CIButton(this);
        if (!AddImageButton(*button, spec.id, spec.bitmap, TextId{spec.toolTip}, 7)) {
            return false;
        }
        button->SizeToImage();
        m_buttons[static_cast<size_t>(spec.id - kBroadcast)] = button;
    }
    for (const livepanel::ButtonSpec& spec : livepanel::kButtons) {
        // The overlay button is a toggle, which reports each click once (on or off); the others report a release.
        connect(Button(spec.id), &CIButton::command, this, [this, id = spec.id](int, int code) {
            if (code == CIButton::kCodeReleased || id == kOverlay) {
                OnCommand(id);
            }
        });
    }
    if (auto settings = CGlobalDBInfo::GetInstance().GetSystemSettingManager()) {
        m_crowdType = settings->GetCWDManagementType();
    }
    for (uint32_t code : kWallMouseCodes) {
        m_area->GetDisplay().SetEventCallback(code, &CLiveVideoPanel::OnWallEvent);
    }
    m_area->GetDisplay().Layout().SetNotifyCallback(&CLiveVideoPanel::OnWallNotice, this);
    if (!m_player) {
        m_player = MakeSyncPlayerLive(kChannels);
    }
    m_player->ApplySettings(PanelPlayerSettings::OfThisComputer());
    if (!m_player->Open(m_area, &Store())) {
        WriteLogLevel(ZEM_LOG_SITE("CLiveVideoPanel::StartPlayer"), 1, "Open sync player failed\n");
    }
    OnLayoutControls();
    return true;
}

bool CLiveVideoPanel::ConnectDevice(const _EVENT_KEY& key)
{
    if (m_area == nullptr || !IsValidEventKey(key)) {
        return false;
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(Store().GetEntity("TBL_QelDevice", key.m_nQelDeviceID));
    if (!device) {
        return false;
    }
    const std::shared_ptr<CTBLCamera> camera = device->GetCamera();
    int channel = -1;
    if (!m_area->AllocateCell(&channel, device->GetLogDescription(), camera ? camera->GetNameColumn() : std::string(),
                              m_showObjects) ||
        channel < 0) {
        return false;
    }
    DrawAnalyticsRegions(channel, *device);
    // The player hands a live analytics record to the channels whose key is (the record's analytics server, its
    // device): the event key's database index names no server, and with it no record would reach the cell.
    const SyncDeviceKey playerKey{device->GetQelID(), key.m_nQelDeviceID};
    if (!m_player->ConnectDevice(playerKey, channel)) {
        m_area->ReleaseCell(channel);  // nothing plays there: the cell is free again
        return false;
    }
    m_cells[channel] = CellRecord{key, true, playerKey};
    return true;
}

bool CLiveVideoPanel::ConnectCamera(int32_t dbIndex, int32_t cameraId)
{
    if (m_area == nullptr || dbIndex < 0 || cameraId < 0) {
        return false;
    }
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(Store().GetEntity("TBL_Camera", cameraId));
    if (!camera) {
        return false;
    }
    const SystemTime t1 = GetLocalSystemTime();
    const SystemTime t2 = GetLocalSystemTime();
    // Its main analytics device: one that reads neither plates nor faces before a plate device before a face one.
    if (const std::shared_ptr<CTBLQelDevice> device = camera->GetQelDevice()) {
        _EVENT_KEY key;
        key.m_nDBIndex = dbIndex;
        key.m_nQelDeviceID = device->GetQelDeviceID();
        key.m_stDetected = t2;
        key.m_stCreated = t1;
        key.m_nNumber = 0;
        return ConnectDevice(key);
    }
    int channel = -1;
    if (!m_area->AllocateCell(&channel, camera->GetDeviceDescription(), camera->GetNameColumn(), true) || channel < 0) {
        return false;
    }
    if (!m_player->ConnectCamera({dbIndex, cameraId}, channel)) {
        m_area->ReleaseCell(channel);
        return false;
    }
    _EVENT_KEY key;
    key.m_nDBIndex = dbIndex;
    key.m_nQelDeviceID = cameraId;
    key.m_stDetected = t2;
    key.m_stCreated = t1;
    key.m_nNumber = 0;
    m_cells[channel] = CellRecord{key, false, {dbIndex, cameraId}};
    return true;
}

bool CLiveVideoPanel::DisconnectCell(int channel)
{
    const auto it = m_cells.find(channel);
    if (it == m_cells.end()) {
        return true;
    }
    const SyncDeviceKey key = it->second.player;
    const bool done = it->second.analytics ? m_player->DisconnectDevice(key, channel)
                                           : m_player->DisconnectCamera(key, channel);
    if (!done && ++m_refusals[channel] < kDisconnectTries) {
        return false;
    }
    m_refusals.erase(channel);
    if (m_area != nullptr) {
        m_area->ReleaseCell(channel);
        m_area->SetDigitalZoomMode(false);
    }
    m_cells.erase(it);
    m_intelligentEvent = 0;
    return done;
}

void CLiveVideoPanel::DisconnectAll()
{
    while (!m_cells.empty()) {
        DisconnectCell(m_cells.begin()->first);
    }
}

void CLiveVideoPanel::OnAnalyticsReceived(const std::shared_ptr<CVAR>& record)
{
    if (m_player && record) {
        m_player->PushVAR(record);
    }
    if (m_popup != nullptr && record) {
        m_popup->OnAnalyticsReceived(record);
    }
}

void CLiveVideoPanel::OnCommand(int controlId)
{
    switch (controlId) {
    case kBroadcast:
        Broadcast();
        break;
    case kOverlay:
        if (m_area != nullptr) {
            m_area->SetDigitalZoomMode(static_cast<CTButton*>(Button(kOverlay))->GetCheck());
        }
        break;
    case kPopupCell:
    case kPopupSite:
    case kPopupDevice:
        OpenPopup(controlId);
        break;
    default:
        break;
    }
}

void CLiveVideoPanel::Broadcast()
{
    if (m_cells.empty()) {
        m_showMessage(livepanel::kNoEventText);
        return;
    }
    const auto first = m_cells.find(0);
    if (first == m_cells.end()) {
        return;  // only channel 0's event is broadcast
    }
    if (m_broadcast(first->second.key.m_nQelDeviceID, m_intelligentEvent)) {
        CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_BROADCAST, reinterpret_cast<uintptr_t>(&first->second), 0);
    }
}

void CLiveVideoPanel::OpenPopup(int controlId)
{
    const auto first = m_cells.find(0);
    if (first == m_cells.end()) {
        return;
    }
    LivePopupRequest request;
    request.eventId = m_intelligentEvent;
    request.key = first->second.key;
    if (controlId == kPopupCell) {
        request.mode = CDlgLiveVideo::kModeDevice;
        request.title = LangText(livepanel::kCellPopupTitle);
        int focused = -1;
        if (m_area != nullptr && m_area->GetDisplay().GetSelectedChannel(&focused) != 0 && focused >= 0) {
            const auto cell = m_cells.find(focused);
            request.key = cell != m_cells.end() ? cell->second.key : _EVENT_KEY();  // an empty cell shows nothing
        }
    } else if (controlId == kPopupSite) {
        request.mode = CDlgLiveVideo::kModeSite;
        request.title = LangText(livepanel::kSitePopupTitle);
        request.layout = livepanel::kPopupLayout;
    } else {
        request.mode = CDlgLiveVideo::kModeCastingNet;
        request.title = LangText(livepanel::kDevicePopupTitle);
        request.layout = livepanel::kPopupLayout;
    }
    m_runPopup(request);
    if (controlId == kPopupDevice) {
        CWMManagerEx::GetInstance()->SendToAll(UM_GIS_SELECT_ANALYTICS_DEVICE, 0, 0);  // the map hands back
    }
}

void CLiveVideoPanel::RunPopup(const LivePopupRequest& request)
{
    CDlgLiveVideo dialog(m_store, this);
    dialog.SetMode(request.mode);
    dialog.SetTitle(request.title);
    dialog.SetLayoutName(request.layout);
    dialog.SetEventKey(request.key);
    dialog.SetIntelligentEventKey(request.eventId);
    m_popup = &dialog;
    dialog.exec();
    m_popup = nullptr;
}

void CLiveVideoPanel::DrawAnalyticsRegions(int channel, const CTBLQelDevice& device)
{
    if (m_showAnalyticsInfo && m_area != nullptr) {
        SetDeviceRuleOverlays(m_area->GetDisplay(), channel, device, m_crowdType);
    }
}

void CLiveVideoPanel::SetShowAnalyticsInfo(bool show, bool applyNow, int channel)
{
    m_showAnalyticsInfo = show;
    const auto cell = m_cells.find(channel);
    if (!applyNow || m_area == nullptr || cell == m_cells.end()) {
        return;
    }
    if (!show) {
        CD3Display& display = m_area->GetDisplay();
        display.ClearROIs(channel);
        display.ClearRegions(channel);
        display.ClearLineCrosses(channel);
        return;
    }
    // A plain camera's record holds the camera's number there, which may be another device's: no regions for it.
    auto device = cell->second.analytics ? std::dynamic_pointer_cast<CTBLQelDevice>(Store().GetEntity(
                                               "TBL_QelDevice", cell->second.key.m_nQelDeviceID))
                                         : nullptr;
    if (device) {
        DrawAnalyticsRegions(channel, *device);
    }
}

void CLiveVideoPanel::SetShowObjects(bool show, bool applyNow, int channel)
{
    m_showObjects = show;
    if (applyNow && m_area != nullptr && m_cells.count(channel) != 0) {
        m_area->GetDisplay().Layout().SetAnalyticsOverlayMode(channel, show ? 2 : 0);
    }
}

void CLiveVideoPanel::OnWallEvent(uint32_t code, int channel, int /*cell*/, int /*position*/,
                                  const std::string& /*source*/, const void* point, void* user)
{
    auto* self = static_cast<CLiveVideoPanel*>(user);
    if (self == nullptr) {
        return;
    }
    self->Publish("MSG_DISPLAYMOUSE", static_cast<uintptr_t>(code), static_cast<uintptr_t>(channel),
                  reinterpret_cast<uintptr_t>(point));
}

void CLiveVideoPanel::OnWallNotice(int, int, int, const std::string& source, uint32_t code, int64_t, int64_t,
                                   void* user)
{
    // The render thread notifies too (after each picture): only the selection, which changes on the
    // user-interface thread, is the panel's business.
    if (code != kSelectionChanged || user == nullptr) {
        return;
    }
    static_cast<CLiveVideoPanel*>(user)->Publish("MSG_DISP_FOCUSED_CELL_CHANGED", reinterpret_cast<uintptr_t>(&source),
                                                 0);
}

void CLiveVideoPanel::OnDrawContents(QPainter& painter)
{
    QRect box = rect();
    DrawBox(painter, box, m_showTitle ? PanelText(TextId{255}) : PanelText(""), kFill, true, 5, 0);
}

void CLiveVideoPanel::OnLayoutControls()
{
    if (m_area == nullptr || Button(kBroadcast) == nullptr) {
        return;
    }
    const int y = m_showTitle ? 25 : 5;
    m_area->setGeometry(5, y, std::max(0, width() - 10), std::max(0, height() - y - 50));
    int shown = 0;
    for (size_t i = 0; i < 5; ++i) {
        shown += m_visible[i] ? 1 : 0;
    }
    const int h = Button(kBroadcast)->GetImageSize().height();
    int k = 0;
    for (size_t i = 0; i < 5; ++i) {
        CIButton* button = Button(livepanel::kLayoutOrder[i]);
        if (!m_visible[i]) {
            button->hide();
            continue;
        }
        ++k;
        button->MoveTo(k * (width() / (shown + 1)), height() - 50 + (50 - h) / 2);
        button->show();
    }
}
