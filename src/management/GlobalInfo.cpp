#include "management/GlobalInfo.h"

#include "core/PathEnvironments.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "local/GlobalLocalInfo.h"
#include "local/LocalFile.h"
#include "tables/accounts/TBLSystemSetting.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQel.h"
#include "tables/analytics/TBLQelClassGroup.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/servers/TBLXUN.h"

#include <cstdlib>

bool CGlobalInfoBase::Load(CClientDataStore* store)
{
    if (store == nullptr || !store->IsOpen()) {
        return false;
    }
    m_store.store(store);
    return true;
}

template <class T>
std::vector<std::shared_ptr<T>> CGlobalInfoBase::ListOf(const std::string& table) const
{
    std::vector<std::shared_ptr<T>> list;
    CClientDataStore* store = m_store.load();
    if (store == nullptr) {
        return list;
    }
    for (const auto& [key, row] : store->GetEntityList(table)) {
        if (auto typed = std::dynamic_pointer_cast<T>(row)) {
            list.push_back(std::move(typed));
        }
    }
    return list;
}

template <class T>
std::shared_ptr<T> CGlobalInfoBase::RowOf(const std::string& table, int32_t key) const
{
    CClientDataStore* store = m_store.load();
    return store != nullptr ? std::dynamic_pointer_cast<T>(store->GetEntity(table, key)) : nullptr;
}

namespace {

// Keeps the rows the test accepts.
template <class T, class Test>
std::vector<std::shared_ptr<T>> Filtered(std::vector<std::shared_ptr<T>> rows, Test test)
{
    std::erase_if(rows, [&](const std::shared_ptr<T>& row) { return !test(*row); });
    return rows;
}

}  // namespace

// ---- users

std::shared_ptr<CTBLUser> CGlobalUserInfo::GetUserByLoginID(const std::string& loginID) const
{
    CClientDataStore* store = GetStore();
    if (store == nullptr) {
        return nullptr;
    }
    return store->FindUserByLoginID(
        loginID.empty() ? CGlobalLocalInfo::GetInstance().Values()->ConnectionInfo.UserLoginID : loginID);
}

std::shared_ptr<CTBLUser> CGlobalUserInfo::GetUser(int32_t number) const
{
    if (number < 0) {
        number = CGlobalLocalInfo::GetInstance().Values()->LoginUserNo;
    }
    return RowOf<CTBLUser>("TBL_User", number);
}

std::vector<std::shared_ptr<CTBLUser>> CGlobalUserInfo::GetUserList() const
{
    return ListOf<CTBLUser>("TBL_User");
}

// ---- cameras

std::vector<std::shared_ptr<CTBLCamera>> CGlobalCameraInfo::GetCameraList() const
{
    return ListOf<CTBLCamera>("TBL_Camera");
}

std::vector<std::shared_ptr<CTBLCamera>> CGlobalCameraInfo::GetNonCameraDeviceList() const
{
    return Filtered(GetCameraList(), [](const CTBLCamera& row) { return !row.IsCameraDeviceKind(); });
}

std::vector<std::shared_ptr<CTBLCamera>> CGlobalCameraInfo::GetCameraListWithoutPlatform() const
{
    return Filtered(GetCameraList(),
                    [](const CTBLCamera& row) { return !EqualsNoCase(row.GetDeviceType(), "Integrated Platform"); });
}

std::shared_ptr<CTBLCamera> CGlobalCameraInfo::GetCamera(int32_t number) const
{
    return RowOf<CTBLCamera>("TBL_Camera", number);
}

std::shared_ptr<CTBLCameraGroup> CGlobalCameraInfo::GetCameraGroup(int32_t number) const
{
    return RowOf<CTBLCameraGroup>("TBL_Camera_Group", number);
}

std::vector<std::shared_ptr<CTBLXUN>> CGlobalXUNInfo::GetXunList() const
{
    return ListOf<CTBLXUN>("TBL_Xun");
}

// ---- analytics servers

void CGlobalQelInfo::GetQelList(QelList& list) const
{
    list = Filtered(ListOf<CTBLQel>("TBL_Qel"), [](const CTBLQel& row) { return row.GetIsDeleted() == 0; });
}

void CGlobalQelInfo::GetQelDeviceList(QelDeviceList& list) const
{
    list = Filtered(ListOf<CTBLQelDevice>("TBL_QelDevice"),
                    [](const CTBLQelDevice& row) { return row.GetIsDeleted() == 0; });
}

void CGlobalQelInfo::GetQelDevicesOfServer(int32_t serverID, QelDeviceList& list) const
{
    list = Filtered(ListOf<CTBLQelDevice>("TBL_QelDevice"), [serverID](const CTBLQelDevice& row) {
        return row.GetIsDeleted() == 0 && row.GetQelID() == serverID;
    });
}

std::shared_ptr<CTBLQelDevice> CGlobalQelInfo::GetQelDevice(int32_t deviceID) const
{
    return RowOf<CTBLQelDevice>("TBL_QelDevice", deviceID);
}

int32_t CGlobalQelInfo::GetCameraIdOfQelDevice(int32_t deviceID) const
{
    auto device = GetQelDevice(deviceID);
    return device ? device->GetDeviceID() : -1;
}

void CGlobalQelInfo::GetClassGroupList(ClassGroupList& list) const
{
    list = ListOf<CTBLQelClassGroup>("TBL_QelClassGroup");
}

std::shared_ptr<CTBLQelClassGroup> CGlobalQelInfo::GetClassGroupOfDevice(int32_t deviceID) const
{
    for (auto& group : ListOf<CTBLQelClassGroup>("TBL_QelClassGroup")) {
        if (group->GetQelDeviceID() == deviceID) {
            return group;
        }
    }
    return nullptr;
}

void CGlobalQelInfo::GetROIList(ROIList& list) const
{
    list = ListOf<CTBLQelROI>("TBL_QelROI");
}

void CGlobalQelInfo::GetROIsOfDevice(int32_t deviceID, ROIList& list) const
{
    list = Filtered(ListOf<CTBLQelROI>("TBL_QelROI"),
                    [deviceID](const CTBLQelROI& row) { return row.GetQelDeviceID() == deviceID; });
}

std::shared_ptr<CTBLQelROI> CGlobalQelInfo::GetROIOfDevice(int32_t deviceID, int32_t roiID) const
{
    ROIList rois;
    GetROIsOfDevice(deviceID, rois);
    for (auto& roi : rois) {
        if (roi->GetKey() == roiID) {
            return roi;
        }
    }
    return nullptr;
}

std::shared_ptr<CTBLQelROI> CGlobalQelInfo::GetROI(int32_t roiID) const
{
    return RowOf<CTBLQelROI>("TBL_QelROI", roiID);
}

std::shared_ptr<CTBLQelLineCross> CGlobalQelInfo::GetLineCross(int32_t lineID) const
{
    return RowOf<CTBLQelLineCross>("TBL_QelLineCross", lineID);
}

std::shared_ptr<CTBLQelIntelligentEvent> CGlobalQelInfo::GetIntelligentEvent(int32_t eventID) const
{
    return RowOf<CTBLQelIntelligentEvent>("TBL_QelIntelligentEvent", eventID);
}

int32_t CGlobalQelInfo::GetAutoBroadcastNumber(int32_t eventID) const
{
    auto event = GetIntelligentEvent(eventID);
    return event ? event->GetAutoBroadcastNumber() : 0;
}

// ---- system settings

CGlobalSystemSettingInfo::CGlobalSystemSettingInfo(bool hardwareDecoding) : m_hardwareDecoding(hardwareDecoding) {}

std::string CGlobalSystemSettingInfo::GetString(int32_t category, const std::string& key) const
{
    for (auto& row : ListOf<CTBLSystemSetting>("TBL_SystemSettings")) {
        if (row->GetCategoryColumn() == category && EqualsNoCase(row->GetKeyColumn(), key)) {
            return row->GetSetting();
        }
    }
    return std::string();
}

bool CGlobalSystemSettingInfo::GetBool(int32_t category, const std::string& key) const
{
    const std::string text = GetString(category, key);
    // A setting never written reads as on; else its leading number (an optional sign, then digits), and a text
    // that does not begin so (a blank first too) reads as 0.
    if (text.empty()) {
        return true;
    }
    const size_t digit = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') {
        return false;
    }
    return std::strtol(text.c_str(), nullptr, 10) != 0;
}

int32_t CGlobalSystemSettingInfo::GetSharpVideoMode() const
{
    bool local = false;
    {
        std::lock_guard guard(m_screenLock);
        local = m_video.GetUseSharpVideo() >= 1;
    }
    return local || GetBool(2, "UseSharpVideo") ? 6 : 2;
}

bool CGlobalSystemSettingInfo::IsD3DSubversionInUse() const
{
    std::lock_guard guard(m_screenLock);
    return !m_hardwareDecoding || m_video.GetUseD3DSubversion() != 0;
}

std::string CGlobalSystemSettingInfo::GetHWCodecName() const
{
    if (IsD3DSubversionInUse()) {
        return std::string();
    }
    std::lock_guard guard(m_screenLock);
    return m_video.GetHWCodec();
}

std::string CGlobalSystemSettingInfo::GetScreenOSDPath() const
{
    return CPathEnvironments::GetInstance().GetScreenOsdPath();
}

std::string CGlobalSystemSettingInfo::GetScreenVideoPath() const
{
    return CPathEnvironments::GetInstance().GetScreenVideoPath();
}

bool CGlobalSystemSettingInfo::LoadScreenOSD()
{
    CXmlCfg document;
    const bool read = document.ToCfgCore(GetScreenOSDPath(), {}, nullptr, FileNeed::Optional);
    std::lock_guard guard(m_screenLock);
    if (!read) {
        m_osd.SetCellLineSize(3);
        return false;
    }
    m_osd.LoadFromCfg(document, "", 0);
    return true;
}

bool CGlobalSystemSettingInfo::LoadScreenVideo()
{
    CXmlCfg document;
    const bool read = document.ToCfgCore(GetScreenVideoPath(), {}, nullptr, FileNeed::Optional);
    std::lock_guard guard(m_screenLock);
    m_videoLoaded = true;
    if (!read) {
        return false;
    }
    m_video.LoadFromCfg(document, "", 0);
    return true;
}

bool CGlobalSystemSettingInfo::IsScreenVideoLoaded() const
{
    std::lock_guard guard(m_screenLock);
    return m_videoLoaded;
}

bool CGlobalSystemSettingInfo::SaveScreenOSD(const CLocalScreenOSD* settings)
{
    if (settings == nullptr) {
        return false;
    }
    CXmlCfg document;
    {
        std::lock_guard guard(m_screenLock);
        m_osd = *settings;
        m_osd.SaveToCfg(document, "", 0);
    }
    return WriteCfgFile(document, GetScreenOSDPath());
}

bool CGlobalSystemSettingInfo::SaveScreenVideo(const CLocalScreenVideo* settings)
{
    if (settings == nullptr) {
        return false;
    }
    CXmlCfg document;
    {
        std::lock_guard guard(m_screenLock);
        m_video = *settings;
        m_videoLoaded = true;
        m_video.SaveToCfg(document, "", 0);
    }
    return WriteCfgFile(document, GetScreenVideoPath());
}

CLocalScreenOSD CGlobalSystemSettingInfo::GetScreenOSD() const
{
    std::lock_guard guard(m_screenLock);
    return m_osd;
}

CLocalScreenVideo CGlobalSystemSettingInfo::GetScreenVideo() const
{
    std::lock_guard guard(m_screenLock);
    return m_video;
}
