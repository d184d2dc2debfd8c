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
#include "ui/controls/Skin.h"

#include <QPainter>

namespace {

constexpr int kLabels[CBasicDevInfoPanel::kRows] = {168, 169, 170, 171, 172, 173, 174, 175, 176, 118, 185, 177, 81};

bool IsValidKey(const _EVENT_KEY& key)
{
    return key.m_nDBIndex >= 0 && key.m_nQelDeviceID >= 0 && IsValidSystemTime(key.m_stDetected) &&
           IsValidSystemTime(key.m_stCreated) && key.m_nNumber >= 0;
}

}  // namespace

CBasicDevInfoPanel::CBasicDevInfoPanel(IDataStore* store) : m_store(store)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

IDataStore& CBasicDevInfoPanel::Store() const
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

bool CBasicDevInfoPanel::Create(QWidget* parent, int controlId)
{
    setParent(parent);
    setProperty("controlId", controlId);
    show();
    return true;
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

void CBasicDevInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x42, 0x42, 0x42));
    painter.fillRect(QRect(width() - 5 - 1, 0, 2, height()), QColor(0x0C, 0x0C, 0x0C));
    const QRect inner = rect().adjusted(15, 15, -15, -15);
    const int l = inner.left();
    const int t = inner.top();
    const int r = inner.left() + inner.width();
    const int b = inner.top() + inner.height();
    const int h = (b - (t + 15)) / kRows;
    const int labelRight = l + 4 * (r - l) / 9;
    CFontSpec label = GetClientFont(ClientFont::Label);
    CFontSpec value = GetClientFont(ClientFont::Text);
    const auto rows = GetRows();
    for (int i = 0; i < kRows; ++i) {
        const int top = t + 15 + i * h;
        DrawTextWithFont(painter, QRect(QPoint(l, top), QPoint(labelRight, top + h - 1)), label, rows[i].first,
                         DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        DrawTextWithFont(painter, QRect(QPoint(labelRight + 10, top), QPoint(r + 10, top + h - 1)), value,
                         rows[i].second, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
}
