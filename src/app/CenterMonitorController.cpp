#include "app/CenterMonitorController.h"

#include "app/ZemApp.h"
#include "core/Log.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "tables/accounts/TBLUser.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/SkinIds.h"

#include <QApplication>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

constexpr int kWallControlId = 1;

// The square fixed layout that holds the grid.
std::string FixedLayoutName(int cells)
{
    const int side = cells <= 1 ? 1 : cells <= 4 ? 2 : cells <= 9 ? 3 : 4;
    return "#Fixed#_" + std::to_string(side) + "x" + std::to_string(side);
}

}  // namespace

CPlaceholderMonitor::CPlaceholderMonitor(std::function<void()> onClose) : m_onClose(std::move(onClose))
{
    setWindowFlag(Qt::Window, true);
    SetResizable(true);
    SetMinTrackSize(QSize(640, 400));
    TITLEBAR_INFO& bar = TitleBarInfo();
    bar.leftId = skin::kCaptionLeft;
    bar.middleId = skin::kCaptionMiddle;
    bar.rightId = skin::kCaptionRight;
    bar.iconId = skin::kCaptionIcon;
    bar.iconCount = 1;
    bar.minimizeId = skin::kCaptionMinimize;
    bar.maximizeId = skin::kCaptionMaximize;
    bar.restoreId = skin::kCaptionRestore;
    bar.closeId = skin::kCaptionClose;
    bar.barId = 10001;
    bar.messageTarget = this;
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    const CLocalFontSpec& title = values->Font1;
    bar.captionFont.Set(title.Style, title.Height > 0 ? title.Height : 15, title.Weight > 0 ? title.Weight : 900,
                        0xFFFFFF, title.FaceName, 0);
    m_wall = new CD3Display(this);
}

void CPlaceholderMonitor::OnCloseRequest()
{
    if (m_onClose) {
        m_onClose();
    }
}

void CPlaceholderMonitor::resizeEvent(QResizeEvent* event)
{
    CDlgBase::resizeEvent(event);
    LayoutWall();
}

void CPlaceholderMonitor::showEvent(QShowEvent* event)
{
    CDlgBase::showEvent(event);
    LayoutWall();
}

void CPlaceholderMonitor::LayoutWall()
{
    const QRect bar = GetTitleBarRect();
    const int frame = m_frameWidth;
    m_wall->setGeometry(frame, bar.bottom() + 1, std::max(0, width() - 2 * frame),
                        std::max(0, height() - bar.bottom() - 1 - frame));
}

CCenterMonitorController::CCenterMonitorController(CZemApp& app) : m_app(app) {}

CCenterMonitorController::~CCenterMonitorController()
{
    Close();
}

std::string CCenterMonitorController::MakeCaption(const std::string& product, const std::string& userName,
                                                  const std::string& loginID)
{
    const std::string user = userName.empty() || userName == loginID ? loginID : userName + " (" + loginID + ")";
    return product.empty() ? user : product + " - " + user;
}

bool CCenterMonitorController::Create()
{
    const std::shared_ptr<const LocalInfoValues> values = CGlobalLocalInfo::GetInstance().Values();
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    m_window = std::make_unique<CPlaceholderMonitor>([this] { m_app.RequestExit(); });
    std::string userName;
    if (const std::shared_ptr<CTBLUser> user = store.GetCurrentUser()) {
        userName = user->GetUsername();
    }
    const std::string caption = MakeCaption(values->ProductName, userName, values->ConnectionInfo.UserLoginID);
    m_window->TitleBarInfo().caption = caption;
    m_window->setWindowTitle(QString::fromStdString(caption));
    const MonitorRect& rect = values->MonitorRectInfo.EventMonitor;
    m_window->setGeometry(rect.Left, rect.Top, std::max(640, rect.Right - rect.Left), std::max(400, rect.Bottom - rect.Top));

    // The first cameras the operator may see, as many as the event monitor's grid holds.
    const MonitorDef& grid = values->EventMonitorDef;
    const int cells = std::clamp(grid.Rows * grid.Cols, 1, 16);
    CGlobalCameraInfo& cameras = CGlobalDBInfo::GetInstance().GetCameraInfo();
    std::set<int32_t> others;
    for (const auto& device : cameras.GetNonCameraDeviceList()) {
        others.insert(device->GetKey());
    }
    std::vector<int32_t> keys;
    for (const auto& camera : cameras.GetCameraList()) {
        if (camera && others.count(camera->GetKey()) == 0) {
            keys.push_back(camera->GetKey());
        }
    }
    std::sort(keys.begin(), keys.end());
    if (keys.size() > static_cast<size_t>(cells)) {
        keys.resize(static_cast<size_t>(cells));
    }
    m_cameras = keys;

    CD3Display& wall = m_window->Wall();
    if (!wall.Create(cells, std::max(1, values->MaxFPS), m_window.get(), kWallControlId, nullptr)) {
        WriteLogLevel(ZEM_LOG_SITE("CCenterMonitorController::Create"), 1, "ERROR - create output area failed\r\n");
        return false;
    }
    if (wall.TryLock(10, 100)) {
        wall.Layout().SelectLayout(FixedLayoutName(cells), 0);
        wall.EndExclusive();
    }
    m_window->LayoutWall();
    m_display = std::make_unique<CLiveWallDisplay>(wall);
    m_display->SetFirstPictureCallback([] {
        // On the player's thread: the moment the first live picture was taken (the start-up bench reads it).
        std::printf("zem: first live picture\n");
        std::fflush(stdout);
        WriteLog(ZEM_LOG_SITE("CCenterMonitorController"), "INFO - First live picture shown\r\n");
    });
    ConnectCameras();

    m_analytics.SetCallbacks({this, &CCenterMonitorController::OnAnalyticsRecord, nullptr});
    m_analytics.SetLogin(values->ConnectionInfo.UserLoginID, m_app.GetLogin().plainPassword);
    if (m_analytics.Open(store)) {
        m_analyticsStarted = m_analytics.Start();
    }
    if (rect.Maximized) {
        m_window->showMaximized();
    } else {
        m_window->show();
    }
    return true;
}

void CCenterMonitorController::ConnectCameras()
{
    CClientDataStore& store = CDBStore::GetInstance().GetClientDataStore();
    CD3Display& wall = m_window->Wall();
    auto player = std::make_unique<CSyncPlayerLive>(static_cast<int>(std::max<size_t>(1, m_cameras.size())));
    player->SetDisplay(m_display.get());
    player->SetDataStore(&store);
    if (!player->Open()) {
        WriteLogLevel(ZEM_LOG_SITE("CCenterMonitorController::ConnectCameras"), 1,
                      "ERROR - The live player could not open: %s\r\n", player->GetLastError().c_str());
        return;
    }
    CGlobalCameraInfo& cameras = CGlobalDBInfo::GetInstance().GetCameraInfo();
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        const int channel = static_cast<int>(i);
        const std::shared_ptr<CTBLCamera> camera = cameras.GetCamera(m_cameras[i]);
        const std::string name = camera ? camera->GetNameColumn() : std::string();
        wall.AssignChannel(channel, channel, "CameraName=" + name + "&CameraID=" + std::to_string(m_cameras[i]));
        wall.SetChannelCaption(channel, name);
        wall.ResetChannel(channel);
        if (!player->ConnectCamera(SyncDeviceKey{store.GetStoreID(), m_cameras[i]}, channel)) {
            WriteLogLevel(ZEM_LOG_SITE("CCenterMonitorController::ConnectCameras"), 1,
                          "ERROR - Cannot show camera %d.\r\n", m_cameras[i]);
        }
    }
    std::unique_lock guard(m_playerLock);
    m_player = std::move(player);
}

void CCenterMonitorController::OnAnalyticsRecord(const VARMessage& message, void* context)
{
    auto* self = static_cast<CCenterMonitorController*>(context);
    std::shared_lock guard(self->m_playerLock);
    if (self->m_player && message.m_pVAR) {
        self->m_player->PushVAR(message.m_pVAR);
    }
}

void CCenterMonitorController::Exec()
{
    if (QCoreApplication::instance() != nullptr) {
        QApplication::exec();
    }
}

void CCenterMonitorController::Exit()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::exit(0);
    }
}

void CCenterMonitorController::Close()
{
    if (m_analyticsStarted.exchange(false)) {
        m_analytics.Stop();
    }
    m_analytics.Close();
    std::unique_ptr<CSyncPlayerLive> player;
    {
        std::unique_lock guard(m_playerLock);
        player = std::move(m_player);
    }
    if (player) {
        player->Close();
    }
    if (m_window) {
        m_window->Wall().Destroy();
        m_window->hide();
    }
}

std::vector<ClientServiceState> CCenterMonitorController::GetServiceStates() const
{
    std::shared_lock guard(m_playerLock);
    return {
        {kLiveAnalytics, m_analyticsStarted.load()},
        {kLivePlayer, m_player != nullptr && m_player->IsOpen()},
    };
}
