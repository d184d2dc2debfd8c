#include "panels/BasicDevInfoPanel.h"

#include "app/ClientSkin.h"
#include "core/DateTime.h"
#include "data/DataStore.h"
#include "management/DBStore.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"
#include "ui/controls/DrawHelpers.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Where the labels may start: a label wider than its column runs this far into the left margin.
constexpr int kDevInfoLabelLeft = 5;

constexpr int kLabels[CBasicDevInfoPanel::kRows] = {168, 169, 170, 171, 172, 173, 174, 175, 176, 118, 185, 177, 81};

bool IsValidKey(const _EVENT_KEY& key)
{
    return key.m_nDBIndex >= 0 && key.m_nQelDeviceID >= 0 && IsValidSystemTime(key.m_stDetected) &&
           IsValidSystemTime(key.m_stCreated) && key.m_nNumber >= 0;
}

}  // namespace

CBasicDevInfoPanel::CBasicDevInfoPanel(IDataStore* store) : m_store(store) {}

IDataStore& CBasicDevInfoPanel::Store() const
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

bool CBasicDevInfoPanel::Create(QWidget* parent, int controlId)
{
    return CPanelBase::Create(parent, controlId);
}

std::shared_ptr<CTBLCamera> CBasicDevInfoPanel::GetCamera() const
{
    if (!IsValidKey(m_key)) {
        return nullptr;
    }
    auto device = std::dynamic_pointer_cast<CTBLQelDevice>(Store().GetEntity("TBL_QelDevice", m_key.m_nQelDeviceID));
    const int32_t cameraKey = device ? device->GetDeviceID() : -1;
    return cameraKey >= 0 ? std::dynamic_pointer_cast<CTBLCamera>(Store().GetEntity("TBL_Camera", cameraKey)) : nullptr;
}

std::shared_ptr<CTBLXUN> CBasicDevInfoPanel::GetXun() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return camera ? camera->GetXun() : nullptr;
}

std::shared_ptr<CTBLQelDevice> CBasicDevInfoPanel::GetQelDevice() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return camera ? camera->GetQelDevice() : nullptr;
}

std::shared_ptr<CTBLQel> CBasicDevInfoPanel::GetQel() const
{
    std::shared_ptr<CTBLQelDevice> device = GetQelDevice();
    return device ? device->GetQel() : nullptr;
}

std::string CBasicDevInfoPanel::GetCameraName() const
{
    std::shared_ptr<CTBLCamera> camera = GetCamera();
    return camera ? camera->GetNameColumn() : std::string();
}

std::vector<std::pair<std::string, std::string>> CBasicDevInfoPanel::GetRows() const
{
    const std::shared_ptr<CTBLCamera> camera = GetCamera();
    const std::shared_ptr<CTBLXUN> xun = camera ? camera->GetXun() : nullptr;
    const std::shared_ptr<CTBLQelDevice> device = camera ? camera->GetQelDevice() : nullptr;
    const std::shared_ptr<CTBLQel> server = device ? device->GetQel() : nullptr;
    const auto number = [](bool has, int32_t value) { return has ? std::to_string(value) : std::string(); };
    const std::string values[kRows] = {
        xun ? xun->GetNameColumn() : "",
        xun ? xun->GetAddr() : "",
        camera ? camera->GetVendor() : "",
        camera ? camera->GetModelName() : "",
        camera ? camera->GetDeviceType() : "",
        number(camera != nullptr, camera ? camera->GetCurrentXunChannel() : 0),
        camera ? camera->GetAddr() : "",
        number(camera != nullptr, camera ? camera->GetServicePort() : 0),
        number(camera != nullptr, camera ? camera->GetWebPort() : 0),
        server ? server->GetNameColumn() : "",
        server ? server->GetAddr() : "",
        number(device != nullptr, device ? device->GetChannelNo() : 0),
        number(device != nullptr, device ? device->GetQelDeviceID() : 0),
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < kRows; ++i) {
        rows.emplace_back(LangText(kLabels[i]) + " :", values[i]);
    }
    return rows;
}

void CBasicDevInfoPanel::OnLayoutControls()
{
    // Edges exclusive, as the rows are measured: the client shrunk by 10 and then 5 more on every side.
    const int l = 15;
    const int t = 15;
    const int r = width() - 15;
    const int b = height() - 15;
    const int h = (b - (t + 15)) / kRows;
    // The labels take 4/9 of the width, or as much as the widest needs (some languages' labels are longer),
    // leaving the values at least a third.
    int widest = 0;
    const QFontMetrics metrics(LabelFont().GetFont());
    for (int i = 0; i < kRows; ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(LangText(kLabels[i]) + " :")));
    }
    const int labelRight = std::max(l + 4 * (r - l) / 9, std::min(kDevInfoLabelLeft + widest + 1, r - (r - l) / 3));
    for (int i = 0; i < kRows; ++i) {
        const int top = t + 15 + i * h;
        m_labelRects[i] = QRect(QPoint(l + 20, top), QPoint(labelRight - 1, top + h - 1));
        m_valueRects[i] = QRect(QPoint(labelRight + 10, top), QPoint(r + 10 - 1, top + h - 1));
    }
}

void CBasicDevInfoPanel::OnDrawContents(QPainter& painter)
{
    painter.fillRect(QRect(width() - 5 - 1, 0, 2, height()), ColorFromRef(0x0C0C0C));
    const auto rows = GetRows();
    for (int i = 0; i < kRows; ++i) {
        // A label longer than its column may run into the left margin rather than lose its first letters.
        QRect label = m_labelRects[i];
        label.setLeft(kDevInfoLabelLeft);
        DrawLabel(painter, label, rows[i].first, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        DrawLabel(painter, m_valueRects[i], rows[i].second, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
}
