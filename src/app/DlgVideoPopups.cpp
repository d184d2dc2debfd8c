#include "app/DlgVideoPopups.h"

#include "analytics/records/VAR.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/LiveWallDisplay.h"
#include "app/WallKeyMaps.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TokenList.h"
#include "data/DataStore.h"
#include "display/qt/wall/D3Display.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "player/SyncPlayerLive.h"
#include "player/SyncPlayerPB.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/windows/WMManager.h"

#include <QResizeEvent>

#include <algorithm>
#include <cctype>

namespace {

std::string SquareLayout(int cells)
{
    const int side = cells <= 1 ? 1 : cells <= 4 ? 2 : cells <= 9 ? 3 : 4;
    return "#Fixed#_" + std::to_string(side) + "x" + std::to_string(side);
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsValidKey(const _EVENT_KEY& key)
{
    return key.m_nDBIndex >= 0 && key.m_nQelDeviceID >= 0 && IsValidSystemTime(key.m_stDetected) &&
           IsValidSystemTime(key.m_stCreated) && key.m_nNumber >= 0;
}

IDataStore& StoreOr(IDataStore* store)
{
    return store != nullptr ? *store : CDBStore::GetInstance().GetClientDataStore();
}

std::shared_ptr<CTBLCamera> CameraOfDevice(IDataStore& store, int32_t deviceKey)
{
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(store.GetEntity("TBL_QelDevice", deviceKey));
    return device ? device->GetCamera() : nullptr;
}

// The client's pop-up look: black inside, resizable, the caption bar's window buttons.
void SetUpPopup(CDlgBaseForZem& dialog)
{
    dialog.SetColours(0x000000, 0x363636);
    dialog.SetResizable(true);
    dialog.setWindowFlag(Qt::Window, true);
    dialog.SetMinTrackSize(QSize(640, 400));
    dialog.resize(1280, 800);
}

// The caption bar along the top of the content (inside the 3-pixel frame), the video below it.
void LayoutPopup(CDlgBase& dialog, CPopupVideoView& view)
{
    const QRect content = dialog.rect().adjusted(3, 3, -3, -3);
    CTitleBar& bar = dialog.TitleBar();
    const int height = bar.height() > 0 ? bar.height() : 30;
    bar.setGeometry(content.left(), content.top(), content.width(), height);
    view.setGeometry(content.left(), content.top() + height, content.width(), std::max(0, content.height() - height));
    view.Relayout();
}

}  // namespace

// The wall --------------------------------------------------------------------------------------------------------------

CPopupVideoView::CPopupVideoView() : m_wall(new CD3Display(this))
{
    m_display = std::make_unique<CLiveWallDisplay>(*m_wall);
}

CPopupVideoView::~CPopupVideoView()
{
    if (m_wall->IsCreated()) {
        m_wall->Destroy();
    }
}

bool CPopupVideoView::Create(QWidget* parent, int controlId, int channels, const std::string& layoutName)
{
    setParent(parent);
    setProperty("controlId", controlId);
    const int count = std::clamp(channels, 1, 16);
    const int fps = std::max(1, CGlobalLocalInfo::GetInstance().Values()->MaxFPS);
    InstallWallKeyMaps(*m_wall);
    if (m_wall->Create(count, fps, this, 1, this) == 0) {
        return false;
    }
    if (m_wall->TryLock(10, 100)) {
        if (layoutName.empty() || m_wall->Layout().SelectLayout(layoutName, 0) == 0) {
            m_wall->Layout().SelectLayout(SquareLayout(count), 0);
        }
        m_wall->EndExclusive();
    }
    m_wall->SetEventCallback(kWallLeftPress, &CPopupVideoView::OnWallPress);
    show();
    Relayout();
    return true;
}

int CPopupVideoView::AddCamera(const CTBLCamera& camera)
{
    const int channel = static_cast<int>(m_cameras.size());
    const std::string name = camera.GetNameColumn();
    m_wall->AssignChannel(channel, channel, "CameraName=" + name + "&CameraID=" + std::to_string(camera.GetNo()));
    m_wall->SetChannelCaption(channel, name);
    m_wall->ResetChannel(channel);
    m_cameras.push_back(camera.GetNo());
    return channel;
}

void CPopupVideoView::Relayout()
{
    m_wall->setGeometry(rect());
}

void CPopupVideoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void CPopupVideoView::OnWallPress(uint32_t, int, int, int, const std::string& source, const void*, void* user)
{
    if (user != nullptr && !source.empty()) {
        auto* self = static_cast<CPopupVideoView*>(user);
        self->Publish(kFocusTopic, reinterpret_cast<uintptr_t>(&source), 0);
    }
}

// Live ---------------------------------------------------------------------------------------------------------------------

CDlgLiveVideo::CDlgLiveVideo(IDataStore* store, QWidget* parent) : CDlgBaseForZem(parent), m_store(store)
{
    SetUpPopup(*this);
    m_minimizeButton = true;
    m_maximizeButton = true;
    m_restoreButton = true;
}

CDlgLiveVideo::~CDlgLiveVideo()
{
    m_view.Unsubscribe(&CDlgLiveVideo::OnViewMessage);
    ClosePlayer();
}

IDataStore& CDlgLiveVideo::Store() const
{
    return StoreOr(m_store);
}

void CDlgLiveVideo::ClosePlayer()
{
    std::unique_ptr<CSyncPlayerLive> player;
    {
        std::lock_guard guard(m_playerLock);
        player = std::move(m_player);
    }
    if (player) {
        const int32_t storeID = Store().GetStoreID();
        if (m_mode == kModeDevice) {
            player->DisconnectDevice({m_key.m_nDBIndex, m_key.m_nQelDeviceID}, 0);
        } else {
            for (size_t channel = 0; channel < m_view.GetCameras().size(); ++channel) {
                player->DisconnectCamera({storeID, m_view.GetCameras()[channel]}, static_cast<int>(channel));
            }
        }
        player->Close();
    }
}

std::vector<int32_t> CDlgLiveVideo::CollectCameras() const
{
    IDataStore& store = Store();
    std::vector<int32_t> keys;
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(store, m_key.m_nQelDeviceID);
    if (!camera) {
        return keys;
    }
    keys.push_back(camera->GetNo());
    if (m_mode == kModeDevice || !IsValidKey(m_key)) {
        return m_mode == kModeDevice ? keys : std::vector<int32_t>();
    }
    const auto add = [&keys, &store](int32_t key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end() && store.GetEntity("TBL_Camera", key) &&
            keys.size() < static_cast<size_t>(kMaxCameras)) {
            keys.push_back(key);
        }
    };
    if (m_mode == kModeSite) {
        const std::vector<int32_t> site = CGlobalDBInfo::GetInstance().GetCameraSiteInfo().GetSiteCameraIds(camera->GetNo());
        if (!site.empty()) {
            for (int32_t key : site) {
                add(key);
            }
            return keys;
        }
        // No site: the cameras at the same map position.
        if (camera->GetGisLatitude().empty() || camera->GetGisLongitude().empty()) {
            return keys;
        }
        for (const auto& [key, entity] : store.GetEntityList("TBL_Camera")) {
            auto other = std::dynamic_pointer_cast<CTBLCamera>(entity);
            if (other && SameText(other->GetGisLatitude(), camera->GetGisLatitude()) &&
                SameText(other->GetGisLongitude(), camera->GetGisLongitude())) {
                add(other->GetNo());
            }
        }
        return keys;
    }
    for (int32_t key : camera->GetCastingNetList()) {
        add(key);
    }
    return keys;
}

bool CDlgLiveVideo::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    IDataStore& store = Store();
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(store, m_key.m_nQelDeviceID);
    if (!camera) {
        return false;
    }
    const std::string caption = m_title + " - " + camera->GetNameColumn();
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));

    const std::vector<int32_t> cameras = CollectCameras();
    m_view.Subscribe(&CDlgLiveVideo::OnViewMessage, this, 0);
    if (!m_view.Create(this, kPanelId, std::max<int>(1, static_cast<int>(cameras.size())), m_layoutName)) {
        return false;
    }
    Reposition();
    auto player = std::make_unique<CSyncPlayerLive>(std::max<int>(1, static_cast<int>(cameras.size())));
    player->SetDisplay(&m_view.Display());
    player->SetDataStore(&store);
    if (!player->Open()) {
        WriteLogLevel(ZEM_LOG_SITE("CDlgLiveVideo::OnInitDialog"), 1, "ERROR - The live player could not open: %s\r\n",
                      player->GetLastError().c_str());
    }
    for (int32_t key : cameras) {
        auto shown = std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", key));
        if (!shown) {
            continue;
        }
        const int channel = m_view.AddCamera(*shown);
        if (m_mode == kModeDevice) {
            player->ConnectDevice({m_key.m_nDBIndex, m_key.m_nQelDeviceID}, channel);
        } else {
            player->ConnectCamera({store.GetStoreID(), key}, channel);
        }
    }
    {
        std::lock_guard guard(m_playerLock);
        m_player = std::move(player);
    }
    m_titleBar.SetMaximized(true);
    showMaximized();
    m_opened = true;
    return true;
}

void CDlgLiveVideo::OnAnalyticsReceived(const std::shared_ptr<CVAR>& record)
{
    if (!m_layoutName.empty() || !record) {
        return;  // a fixed layout shows no analytics
    }
    std::lock_guard guard(m_playerLock);
    if (m_player) {
        m_player->PushVAR(record);
    }
}

void CDlgLiveVideo::OnViewMessage(const PublishedMessage& message)
{
    if (message.topic != CPopupVideoView::kFocusTopic || message.first == 0) {
        return;
    }
    if (!CGlobalLocalInfo::GetInstance().Values()->AppSettings.GISInterlock) {
        return;
    }
    const std::string& text = *reinterpret_cast<const std::string*>(message.first);
    CStrList pairs;
    pairs.Split(text, "&");
    CTokenList tokens(pairs, "=");
    const std::string id = tokens.GetValue("CameraID");
    const long camera = id.empty() ? 0 : std::strtol(id.c_str(), nullptr, 10);
    CWMManagerEx::GetInstance()->PostToAll(UM_GIS_SELECT_CAMERA, 1, static_cast<intptr_t>(camera));
}

void CDlgLiveVideo::Reposition()
{
    LayoutPopup(*this, m_view);
}

void CDlgLiveVideo::resizeEvent(QResizeEvent* event)
{
    CDlgBaseForZem::resizeEvent(event);
    Reposition();
}

// Playback -------------------------------------------------------------------------------------------------------------------

CDlgPBVideo::CDlgPBVideo(IDataStore* store, QWidget* parent) : CDlgBaseForZem(parent), m_store(store)
{
    SetUpPopup(*this);
    m_minimizeButton = true;
    m_maximizeButton = true;
    m_restoreButton = true;
}

CDlgPBVideo::~CDlgPBVideo()
{
    if (m_player) {
        m_player->Close();
    }
}

bool CDlgPBVideo::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    IDataStore& store = StoreOr(m_store);
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(store, m_request.device.second);
    if (!camera) {
        return false;
    }
    const std::string caption = LangText(kCaptionText) + " - " + camera->GetNameColumn();
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));
    if (!m_view.Create(this, kPanelId, 1, std::string())) {
        return false;
    }
    m_view.AddCamera(*camera);
    Reposition();
    m_player = std::make_unique<CSyncPlayerPB>();
    m_player->SetDisplay(&m_view.Display());
    m_player->SetDataStore(&store);
    if (m_player->OpenPlayback(m_storage) && m_player->ConnectDevice(m_request.device, 0)) {
        m_player->SetPlayRange(m_request.from, m_request.to, m_request.eventTime, false);
        m_player->Play(m_request.from, 1, 1, true);
    } else {
        WriteLogLevel(ZEM_LOG_SITE("CDlgPBVideo::OnInitDialog"), 1, "ERROR - The playback could not open.\r\n");
    }
    m_titleBar.SetMaximized(true);
    showMaximized();
    return true;
}

void CDlgPBVideo::OnCancel()
{
    if (m_player) {
        m_player->Close();
        m_player.reset();
    }
    CDlgBaseForZem::OnCancel();
}

void CDlgPBVideo::Reposition()
{
    LayoutPopup(*this, m_view);
}

void CDlgPBVideo::resizeEvent(QResizeEvent* event)
{
    CDlgBaseForZem::resizeEvent(event);
    Reposition();
}
