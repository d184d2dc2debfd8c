#include "panels/DlgVideoPopups.h"

#include "analytics/records/VAR.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "core/CameraSiteInfo.h"
#include "core/Log.h"
#include "core/MessagePublisher.h"
#include "core/StrList.h"
#include "core/TokenList.h"
#include "data/DataStore.h"
#include "eventmonitor/core/EventRecords.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "panels/PBBottom.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QMetaObject>
#include <QResizeEvent>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace videopopups {

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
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

// The caption bar along the top of the content (inside the 3-pixel frame), the panel below it.
void LayoutPopup(CDlgBase& dialog, QWidget& panel)
{
    const QRect content = dialog.rect().adjusted(3, 3, -3, -3);
    CTitleBar& bar = dialog.TitleBar();
    const int height = bar.height() > 0 ? bar.height() : 30;
    bar.setGeometry(content.left(), content.top(), content.width(), height);
    panel.setGeometry(content.left(), content.top() + height, content.width(), std::max(0, content.height() - height));
}

// Maximised first: the caption bar takes the maximised state from the window and fits it to the work area also
// where no window manager maximises it.
void ShowMaximised(CDlgBaseForZem& dialog)
{
    dialog.showMaximized();
    dialog.TitleBar().SetMaximized(true);
}

// A dialog whose event cannot be shown ends as soon as its modal run has begun, as cancelled.
void EndAtOnce(CDlgBaseForZem& dialog)
{
    QMetaObject::invokeMethod(&dialog, [&dialog] { dialog.OnCancel(); }, Qt::QueuedConnection);
}

}  // namespace videopopups

using namespace videopopups;

// Live ---------------------------------------------------------------------------------------------------------------------

CDlgLiveVideo::CDlgLiveVideo(IDataStore* store, QWidget* parent, std::unique_ptr<ILivePanelPlayer> player)
    : CDlgBaseForZem(parent), m_store(store), m_panel(std::move(player), store)
{
    SetUpPopup(*this);
    m_minimizeButton = true;
    m_maximizeButton = true;
    m_restoreButton = true;
}

CDlgLiveVideo::~CDlgLiveVideo()
{
    {
        std::lock_guard guard(m_recordLock);
        m_recordsOpen = false;
    }
    m_panel.Unsubscribe(&CDlgLiveVideo::OnPanelMessage);
    m_panel.DisconnectAll();
}

IDataStore& CDlgLiveVideo::Store() const
{
    return StoreOr(m_store);
}

void CDlgLiveVideo::SetLayoutName(const std::string& name)
{
    std::lock_guard guard(m_recordLock);
    m_layoutName = name;
}

std::vector<int32_t> CDlgLiveVideo::CollectCameras() const
{
    IDataStore& store = Store();
    std::vector<int32_t> keys;
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(store, m_key.m_nQelDeviceID);
    if (!camera || !IsValidEventKey(m_key)) {
        return keys;
    }
    keys.push_back(camera->GetNo());
    const auto add = [&keys, &store](int32_t key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end() && store.GetEntity("TBL_Camera", key)) {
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
    } else if (m_mode == kModeCastingNet) {
        for (int32_t key : camera->GetCastingNetList()) {
            add(key);
        }
    }
    return keys;
}

bool CDlgLiveVideo::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(Store(), m_key.m_nQelDeviceID);
    if (!camera) {
        EndAtOnce(*this);
        return false;
    }
    const std::string caption = m_title + " - " + camera->GetNameColumn();
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));

    m_panel.Subscribe(&CDlgLiveVideo::OnPanelMessage, this, 0);
    m_panel.SetFixedLayout(m_layoutName);
    // Embedded, the panel shows no caption and of its tool buttons only the digital zoom.
    m_panel.HideTitle();
    for (int index : {0, 2, 3, 4}) {
        m_panel.HideButton(index);
    }
    if (!m_panel.Create(this, kPanelId)) {
        EndAtOnce(*this);
        return false;
    }
    Reposition();
    if (m_mode == kModeDevice) {
        m_panel.ConnectDevice(m_key);
    } else {
        // The event's camera and the cameras of its site or list; those past the panel's channels stay out.
        for (int32_t key : CollectCameras()) {
            m_panel.ConnectCamera(Store().GetStoreID(), key);
        }
    }
    {
        std::lock_guard guard(m_recordLock);
        m_recordsOpen = true;
    }
    ShowMaximised(*this);
    return true;
}

void CDlgLiveVideo::OnAnalyticsReceived(const std::shared_ptr<CVAR>& record)
{
    std::lock_guard guard(m_recordLock);
    // A fixed layout shows no analytics.
    if (m_recordsOpen && m_layoutName.empty() && record) {
        m_panel.OnAnalyticsReceived(record);
    }
}

void CDlgLiveVideo::OnPanelMessage(const PublishedMessage& message)
{
    if (message.topic != "MSG_DISP_FOCUSED_CELL_CHANGED" || message.first == 0) {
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
    LayoutPopup(*this, m_panel);
}

void CDlgLiveVideo::resizeEvent(QResizeEvent* event)
{
    CDlgBaseForZem::resizeEvent(event);
    Reposition();
}

// Playback -------------------------------------------------------------------------------------------------------------------

CDlgPBVideo::CDlgPBVideo(IDataStore* store, QWidget* parent, std::unique_ptr<IPBPanelPlayer> player)
    : CDlgBaseForZem(parent), m_store(store), m_panel(std::move(player), store)
{
    SetUpPopup(*this);
    m_minimizeButton = true;
    m_maximizeButton = true;
    m_restoreButton = true;
}

CDlgPBVideo::~CDlgPBVideo()
{
    m_panel.Unsubscribe(&CDlgPBVideo::OnPanelMessage);
}

bool CDlgPBVideo::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    std::shared_ptr<CTBLCamera> camera = CameraOfDevice(StoreOr(m_store), m_request.key.second);
    if (!camera) {
        EndAtOnce(*this);
        return false;
    }
    const std::string caption = LangText(kCaptionText) + " - " + camera->GetNameColumn();
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));

    m_panel.SetShowTitle(false);
    m_panel.Subscribe(&CDlgPBVideo::OnPanelMessage, this, 0);
    if (!m_panel.Create(this, kPanelId)) {
        EndAtOnce(*this);
        return false;
    }
    // A pop-up in the pop-up would show the same span again; the report belongs to the monitors.
    m_panel.SetButtonVisible(CPBBottom::kShowReport, false);
    m_panel.SetButtonVisible(CPBBottom::kShowViewPopup, false);
    Reposition();
    m_panel.Bottom().LayoutControls();
    m_panel.OpenPlayback(m_request, false);
    ShowMaximised(*this);
    return true;
}

void CDlgPBVideo::OnPanelMessage(const PublishedMessage& message)
{
    if (message.topic == "MESSAGE_VIDEO_CAPTURE_CLICKED") {
        static_cast<CDlgPBVideo*>(message.context)->m_panel.Snapshot(false);
    }
}

void CDlgPBVideo::OnCancel()
{
    m_panel.ClosePlayback();
    m_panel.ClosePlayer();
    CDlgBaseForZem::OnCancel();
}

void CDlgPBVideo::Reposition()
{
    LayoutPopup(*this, m_panel);
}

void CDlgPBVideo::resizeEvent(QResizeEvent* event)
{
    CDlgBaseForZem::resizeEvent(event);
    Reposition();
}

// The event monitor's road ----------------------------------------------------------------------------------------------------

void InstallVideoPopups()
{
    SetLiveVideoPopupMaker([](QWidget* parent) { return std::make_unique<CDlgLiveVideo>(nullptr, parent); });
}
