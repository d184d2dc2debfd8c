#pragma once
// Typed views over the cached tables of the client's store: users, cameras, recorders, analytics servers with
// their devices and rules, and the installation's settings. They never read the database: every list and
// lookup reads the store's caches at the moment of the call, so they see what the store holds then. Lookups
// never fail: a missing row, a row of another class or a facade without a store gives an empty pointer,
// list or text.

#include "tables/client/ClientDataStore.h"
#include "local/LocalScreen.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTBLCamera;
class CTBLCameraGroup;
class CTBLQel;
class CTBLQelClassGroup;
class CTBLQelDevice;
class CTBLQelIntelligentEvent;
class CTBLQelLineCross;
class CTBLQelROI;
class CTBLUser;
class CTBLXUN;

class CGlobalInfoBase {
public:
    CGlobalInfoBase() = default;
    virtual ~CGlobalInfoBase() = default;
    CGlobalInfoBase(const CGlobalInfoBase&) = delete;
    CGlobalInfoBase& operator=(const CGlobalInfoBase&) = delete;

    // Remembers the store when it is there and open; otherwise false, keeping the store it had.
    virtual bool Load(CClientDataStore* store);
    // The remembered store; none before a successful Load.
    CClientDataStore* GetStore() const { return m_store.load(); }

protected:
    // Every cached row of the table of class T, in key order.
    template <class T>
    std::vector<std::shared_ptr<T>> ListOf(const std::string& table) const;
    // The cached row of the key when it is of class T.
    template <class T>
    std::shared_ptr<T> RowOf(const std::string& table, int32_t key) const;

private:
    std::atomic<CClientDataStore*> m_store{nullptr};
};

class CGlobalUserInfo : public CGlobalInfoBase {
public:
    // The first user (key order) whose login ID equals the text byte for byte; an empty text means the login ID
    // of this computer's connection settings.
    std::shared_ptr<CTBLUser> GetUserByLoginID(const std::string& loginID) const;
    // A negative number means the logged-in user.
    std::shared_ptr<CTBLUser> GetUser(int32_t number) const;
    std::vector<std::shared_ptr<CTBLUser>> GetUserList() const;
};

class CGlobalCameraInfo : public CGlobalInfoBase {
public:
    std::vector<std::shared_ptr<CTBLCamera>> GetCameraList() const;
    // The rows that are not cameras (Box, PTZ, Dome, Video Server): recorders, servers and other devices.
    std::vector<std::shared_ptr<CTBLCamera>> GetNonCameraDeviceList() const;
    // The rows whose device type is not "Integrated Platform" (any case).
    std::vector<std::shared_ptr<CTBLCamera>> GetCameraListWithoutPlatform() const;
    std::shared_ptr<CTBLCamera> GetCamera(int32_t number) const;
    std::shared_ptr<CTBLCameraGroup> GetCameraGroup(int32_t number) const;
};

class CGlobalXUNInfo : public CGlobalInfoBase {
public:
    std::vector<std::shared_ptr<CTBLXUN>> GetXunList() const;
};

class CGlobalQelInfo : public CGlobalInfoBase {
public:
    using QelList = std::vector<std::shared_ptr<CTBLQel>>;
    using QelDeviceList = std::vector<std::shared_ptr<CTBLQelDevice>>;
    using ClassGroupList = std::vector<std::shared_ptr<CTBLQelClassGroup>>;
    using ROIList = std::vector<std::shared_ptr<CTBLQelROI>>;

    // Every fill operation empties the caller's vector first. Deleted servers and devices are left out.
    void GetQelList(QelList& list) const;
    void GetQelDeviceList(QelDeviceList& list) const;
    void GetQelDevicesOfServer(int32_t serverID, QelDeviceList& list) const;
    std::shared_ptr<CTBLQelDevice> GetQelDevice(int32_t deviceID) const;
    // The camera the device analyses; -1 when there is no such device.
    int32_t GetCameraIdOfQelDevice(int32_t deviceID) const;
    void GetClassGroupList(ClassGroupList& list) const;
    // The first class group (key order) of the device; none when it has none.
    std::shared_ptr<CTBLQelClassGroup> GetClassGroupOfDevice(int32_t deviceID) const;
    void GetROIList(ROIList& list) const;
    void GetROIsOfDevice(int32_t deviceID, ROIList& list) const;
    std::shared_ptr<CTBLQelROI> GetROIOfDevice(int32_t deviceID, int32_t roiID) const;
    std::shared_ptr<CTBLQelROI> GetROI(int32_t roiID) const;
    std::shared_ptr<CTBLQelLineCross> GetLineCross(int32_t lineID) const;
    std::shared_ptr<CTBLQelIntelligentEvent> GetIntelligentEvent(int32_t eventID) const;
    // 0 when there is no such event.
    int32_t GetAutoBroadcastNumber(int32_t eventID) const;
};

// The installation's settings ("TBL_SystemSettings") and this computer's screen settings (screen_osd.xml and
// screen_video.xml in the settings folder).
class CGlobalSystemSettingInfo : public CGlobalInfoBase {
public:
    // hardwareDecoding: whether the display can decode video in hardware; when it cannot, the software path
    // ("D3D subversion") is always used.
    explicit CGlobalSystemSettingInfo(bool hardwareDecoding = true);

    // The Setting of the first row (key order) of the category whose Key equals the key in any case; "".
    std::string GetString(int32_t category, const std::string& key) const;
    // GetString read as a flag: empty is true, else the leading decimal number is non-zero.
    bool GetBool(int32_t category, const std::string& key) const;
    bool IsSaveAnalyticsData() const { return GetBool(1, "SaveAnalyticsData"); }
    std::string GetQelDBConnectionText() const { return GetString(1, "VADBConnection"); }
    // 6 when the screen setting UseSharpVideo is on, else when the installation's category-2 flag is; else 2.
    int32_t GetSharpVideoMode() const;
    bool IsD3DSubversionInUse() const;
    // "" when the software path is in use, else the screen setting HWCodec.
    std::string GetHWCodecName() const;

    // Reads the file into the settings; a missing or unreadable screen_osd.xml sets OSD|CellLineSize to 3 and
    // gives false, an unreadable screen_video.xml leaves the video settings as they were.
    bool LoadScreenOSD();
    bool LoadScreenVideo();
    // Whether this computer's video settings were loaded (or saved) in this run; a missing file leaves its
    // defaults, which are then the settings.
    bool IsScreenVideoLoaded() const;
    // Copies the settings in and writes the file; false when it could not be written or nothing was given.
    bool SaveScreenOSD(const CLocalScreenOSD* settings);
    bool SaveScreenVideo(const CLocalScreenVideo* settings);
    std::string GetScreenOSDPath() const;
    std::string GetScreenVideoPath() const;
    // Copies of the screen settings.
    CLocalScreenOSD GetScreenOSD() const;
    CLocalScreenVideo GetScreenVideo() const;

private:
    bool m_hardwareDecoding;
    mutable std::mutex m_screenLock;  // the two screen settings
    CLocalScreenOSD m_osd;
    CLocalScreenVideo m_video;
    bool m_videoLoaded = false;
};

// The face-recognition store's view; it adds nothing to the base.
class CGlobalFaceRecognitionInfo : public CGlobalInfoBase {};
