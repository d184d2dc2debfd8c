#include "panels/ROIInfoPanel.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "app/ClientSkin.h"
#include "core/DateTime.h"
#include "core/Geometry.h"
#include "data/DataStore.h"
#include "display/qt/wall/D3Display.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "eventmonitor/core/EventRecords.h"
#include "management/DBStore.h"
#include "panels/LiveVideoPanel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/Skin.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QPolygonF>

#include <sstream>

namespace roiinfopanel {

// A region's polygon in its BaseWidth x BaseHeight picture.
std::vector<RegionPoint> PointsOf(const CTBLQelROI& roi)
{
    std::vector<RegionPoint> points(static_cast<size_t>(std::max(0, roi.GetPoints())));
    const int32_t count = roi.GetPoints(points);
    points.resize(static_cast<size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(points.size()))));
    return points;
}

}  // namespace roiinfopanel

using namespace roiinfopanel;

CROIInfoPanel::CROIInfoPanel(IDataStore* store) : m_store(store) {}

CROIInfoPanel::~CROIInfoPanel() = default;

IDataStore& CROIInfoPanel::Store() const
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

bool CROIInfoPanel::IsKeyUsable() const
{
    return IsValidEventKey(m_key);
}

std::shared_ptr<CTBLQelDevice> CROIInfoPanel::Device() const
{
    return IsKeyUsable() ? std::dynamic_pointer_cast<CTBLQelDevice>(
                               Store().GetEntity("TBL_QelDevice", m_key.m_nQelDeviceID))
                         : nullptr;
}

void CROIInfoPanel::SetEventKey(const _EVENT_KEY& key)
{
    m_key = key;
    if (std::shared_ptr<CTBLQelDevice> device = Device()) {
        m_hasROIList = device->GetTypeOneROICount() > 0;
    }
}

bool CROIInfoPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    m_wall = new CLayoutOutputArea();
    if (!m_wall->Create(1, this, kWallId, this)) {
        return false;
    }
    m_wall->SetFixedLayout(1, 1, std::string());
    m_wall->GetDisplay().EnableSelection(0);
    m_wall->GetDisplay().SetEventCallback(kWallLeftPress, &CROIInfoPanel::OnWallEvent);

    if (m_hasROIList) {
        m_roiList = new CListCtrlEx(this);
        m_roiList->setProperty("controlId", kROIListId);
        const std::vector<LISTCTRL_COLUMN> columns = {{"", 0}, {LangText(178), 100}};
        SetupPanelListColumns(*m_roiList, columns);
        m_roiList->SetSingleSelection(true);
        m_roiList->SetRowHeight();
        connect(m_roiList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected) {
                    const QModelIndexList rows = selected.indexes();
                    if (!rows.isEmpty() && rows.front().row() >= 0 && m_classList != nullptr) {
                        SelectROI(rows.front().row(), false);
                    }
                });
        m_roiList->show();
        FillROIList();
    }
    m_classList = new CListCtrlEx(this);
    m_classList->setProperty("controlId", kClassListId);
    const std::vector<LISTCTRL_COLUMN> classColumns = {{LangText(138), 100}};
    SetupPanelListColumns(*m_classList, classColumns);
    m_classList->SetRowHeight();
    m_classList->show();
    if (!m_hasROIList) {
        const std::shared_ptr<CTBLQelDevice> device = Device();
        FillClassList(device ? device->GetClassList() : std::string());
    }
    if (!StartVideo()) {
        return false;
    }
    SelectROI(0, true);
    OnLayoutControls();
    return true;
}

void CROIInfoPanel::FillROIList()
{
    const std::shared_ptr<CTBLQelDevice> device = Device();
    if (m_roiList == nullptr || !device) {
        return;
    }
    m_roiList->BeginUpdate();
    for (const auto& [number, roi] : device->GetROIsByNumber(false)) {
        const int row = m_roiList->SetCellText(m_roiList->GetItemCount(), 0, std::string(), roi->GetQelROIID());
        m_roiList->SetCellText(row, 1, std::to_string(roi->GetQelROIID()));
    }
    m_roiList->EndUpdate();
}

void CROIInfoPanel::FillClassList(const std::string& classIds)
{
    m_classList->RemoveAllItems();
    std::stringstream parts(classIds);
    std::string part;
    while (std::getline(parts, part, ',')) {
        if (part.empty()) {
            continue;
        }
        const int32_t id = static_cast<int32_t>(std::strtol(part.c_str(), nullptr, 10));
        m_classList->SetCellText(m_classList->GetItemCount(), 0, CQelClassesManager::GetInstance().GetClassName(id),
                                 id);
    }
}

int CROIInfoPanel::RowOfROI(int32_t roiId) const
{
    const std::string text = std::to_string(roiId);
    for (int row = 0; m_roiList != nullptr && row < m_roiList->GetItemCount(); ++row) {
        if (m_roiList->GetItemText(row, 1) == text) {
            return row;
        }
    }
    return -1;
}

bool CROIInfoPanel::SelectROI(int row, bool select)
{
    if (!m_hasROIList) {
        return true;
    }
    const std::shared_ptr<CTBLQelDevice> device = Device();
    if (!device || m_roiList == nullptr || m_wall == nullptr || row < 0 || row >= m_roiList->GetItemCount()) {
        return false;
    }
    const int32_t chosen = static_cast<int32_t>(std::strtol(m_roiList->GetItemText(row, 1).c_str(), nullptr, 10));
    const QelROIMap regions = device->GetROIs();
    for (const auto& [key, roi] : regions) {
        if (!roi->GetEnable()) {
            continue;
        }
        ROIAppearance look;
        look.width = 2;
        look.lineAlpha = 0xFF;
        look.fillAlpha = 0x78;
        look.visible = 1;
        const bool isChosen = roi->GetQelROIID() == chosen;
        look.lineColour = isChosen ? kChosenLine : kOtherLine;
        look.fillColour = isChosen ? kChosenFill : 0;
        look.drawMode = 1;
        const CTBLQelROI& shown = roi->FindReplacingROI(regions);
        std::vector<POINT> points;
        for (const RegionPoint& p : PointsOf(shown)) {
            points.push_back(POINT{p.x, p.y});
        }
        if (points.empty()) {
            continue;
        }
        points.push_back(points.front());
        m_wall->GetDisplay().SetROI(0, roi->GetROINumber() - 1, static_cast<int>(points.size()), points.data(),
                                    SIZE{shown.GetBaseWidth(), shown.GetBaseHeight()}, &look);
    }
    if (!ShowROIClasses(row)) {
        return false;
    }
    if (select) {
        m_roiList->clearSelection();
        m_roiList->SelectRow(row);
    }
    return true;
}

bool CROIInfoPanel::ShowROIClasses(int row)
{
    const std::shared_ptr<CTBLQelDevice> device = Device();
    if (!device || m_roiList == nullptr || row < 0 || row >= m_roiList->GetItemCount()) {
        return false;
    }
    const int32_t roiId = static_cast<int32_t>(std::strtol(m_roiList->GetItemText(row, 1).c_str(), nullptr, 10));
    auto roi = std::dynamic_pointer_cast<CTBLQelROI>(Store().GetEntity("TBL_QelROI", roiId));
    if (!roi || roi->GetQelDeviceID() != device->GetQelDeviceID()) {
        return false;
    }
    const std::shared_ptr<CTBLQelIntelligentEvent> rule = roi->GetQelIntelligentEvent();
    if (!rule) {
        return false;
    }
    FillClassList(rule->GetClassList());
    return true;
}

int CROIInfoPanel::FindROIAtPoint(const QPoint& screenPoint) const
{
    const std::shared_ptr<CTBLQelDevice> device = Device();
    if (!m_hasROIList || m_wall == nullptr || m_roiList == nullptr || !device) {
        return -1;
    }
    const QPointF point = m_wall->mapFromGlobal(QPointF(screenPoint));
    for (const auto& [number, roi] : device->GetROIsByNumber(false)) {
        const int32_t baseWidth = roi->GetBaseWidth();
        const int32_t baseHeight = roi->GetBaseHeight();
        if (baseWidth <= 0 || baseHeight <= 0) {
            continue;  // no picture size to scale from
        }
        // Scaled in floating point: 800 / 1920 is not 0.
        const double sx = static_cast<double>(m_wall->width()) / baseWidth;
        const double sy = static_cast<double>(m_wall->height()) / baseHeight;
        QPolygonF polygon;
        for (const RegionPoint& p : PointsOf(*roi)) {
            polygon << QPointF(p.x * sx, p.y * sy);
        }
        if (polygon.size() >= 3 && polygon.containsPoint(point, Qt::OddEvenFill)) {
            return RowOfROI(roi->GetQelROIID());
        }
    }
    return -1;
}

void CROIInfoPanel::OnVideoClicked(const QPoint& screenPoint)
{
    const int row = FindROIAtPoint(screenPoint);
    if (row >= 0) {
        SelectROI(row, true);
    }
}

void CROIInfoPanel::OnWallEvent(uint32_t code, int, int, int, const std::string&, const void* point, void* user)
{
    auto* self = static_cast<CROIInfoPanel*>(user);
    if (self == nullptr || code != kWallLeftPress || point == nullptr) {
        return;
    }
    const auto* at = static_cast<const POINT*>(point);
    const QPoint screen(at->x, at->y);
    // Handled after the wall's own press handling, as a posted message would be.
    QMetaObject::invokeMethod(self, [self, screen] { self->OnVideoClicked(screen); }, Qt::QueuedConnection);
}

void CROIInfoPanel::OnDrawContents(QPainter& painter)
{
    QRect video = m_videoFrame;
    DrawBarText(painter, video, TextId{180});
    if (m_hasROIList) {
        QRect regions = m_roiFrame;
        DrawBarText(painter, regions, TextId{179});
    }
    QRect classes = m_classFrame;
    DrawBarText(painter, classes, TextId{138});
}

void CROIInfoPanel::OnLayoutControls()
{
    if (m_wall == nullptr || m_classList == nullptr) {
        return;
    }
    // Rectangles as (left, top, right, bottom) with exclusive right and bottom edges.
    auto box = [](int l, int t, int r, int b) { return QRect(l, t, std::max(0, r - l), std::max(0, b - t)); };
    const int R = width();
    const int B = height();
    m_videoFrame = box(15, 15, 845, B - 15);
    m_wall->setGeometry(box(30, 45, 830, B - 30));
    int top = 15;
    if (m_roiList != nullptr) {
        m_roiFrame = box(865, 15, R, 270);
        m_roiList->setGeometry(box(880, 45, R - 15, 255));
        m_roiList->setColumnWidth(0, 0);
        m_roiList->setColumnWidth(1, std::max(0, m_roiList->width() - 2 * m_roiList->frameWidth()));
        top = 290;
    }
    m_classFrame = box(865, top, R, B - 15);
    m_classList->setGeometry(box(880, top + 30, R - 15, B - 30));
    m_classList->setColumnWidth(0, std::max(0, m_classList->width() - 2 * m_classList->frameWidth()));
}

// ---- Live --------------------------------------------------------------------------------------------------------

CLiveROIInfoPanel::CLiveROIInfoPanel(std::unique_ptr<ILivePanelPlayer> player, IDataStore* store)
    : CROIInfoPanel(store), m_player(std::move(player))
{
}

CLiveROIInfoPanel::~CLiveROIInfoPanel()
{
    StopVideo();
}

bool CLiveROIInfoPanel::StartVideo()
{
    if (m_wall == nullptr || !IsKeyUsable()) {
        return false;
    }
    if (!m_player) {
        m_player = MakeSyncPlayerLive(1);
    }
    m_player->ApplySettings(PanelPlayerSettings::OfThisComputer());
    if (!m_player->Open(m_wall, &Store())) {
        return false;
    }
    const std::shared_ptr<CTBLQelDevice> device = Device();
    if (!device) {
        m_player->Close();
        return false;
    }
    const std::shared_ptr<CTBLCamera> camera = device->GetCamera();
    int channel = -1;
    if (!m_wall->AllocateCell(&channel, device->GetLogDescription(), camera ? camera->GetNameColumn() : std::string(),
                              true) ||
        channel != 0) {
        m_player->Close();
        return false;
    }
    m_playing = m_player->ConnectDevice({m_key.m_nDBIndex, m_key.m_nQelDeviceID}, 0);
    if (!m_playing) {
        m_wall->ReleaseCell(0);
        m_player->Close();
    }
    return m_playing;
}

bool CLiveROIInfoPanel::StopVideo()
{
    if (m_wall == nullptr || !m_playing || !Device()) {
        return false;
    }
    m_wall->ReleaseCell(0);
    if (!m_player->DisconnectDevice({m_key.m_nDBIndex, m_key.m_nQelDeviceID}, 0)) {
        return false;
    }
    m_player->Close();
    m_playing = false;
    return true;
}
