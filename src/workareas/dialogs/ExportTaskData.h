#pragma once
// The export task handed to the export program: the task with its cameras (the camera record of the entity
// library), schedule and weekly schedule,
// each a serialisable record of the key/value tree. Written values keep the table order of the export
// program's format; reading looks keys up in lower case (the tree's readers lower-case them).

#include "entity/ExportCameraData.h"
#include "entity/Serializable.h"

#include <cstdint>
#include <map>
#include <string>

class CExportSchedule : public CSerializable {
public:
    std::string GetName() const override { return "ExportSchedule"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    int GetRecurrenceKind() const { return m_recurrenceKind; }
    void SetRecurrenceKind(int value) { m_recurrenceKind = value; }
    std::string GetStartDate() const { return m_startDate; }
    void SetStartDate(const std::string& value) { m_startDate = value; }
    std::string GetStartTime() const { return m_startTime; }
    void SetStartTime(const std::string& value) { m_startTime = value; }
    int GetRecurrenceDayOffset() const { return m_dayOffset; }
    void SetRecurrenceDayOffset(int value) { m_dayOffset = value; }
    std::string GetLastExecutedTime() const { return m_lastExecuted; }
    void SetLastExecutedTime(const std::string& value) { m_lastExecuted = value; }

private:
    int m_recurrenceKind = 0;
    std::string m_startDate;
    std::string m_startTime;
    int m_dayOffset = 0;
    std::string m_lastExecuted;
};

class CExportScheduleWeek : public CSerializable {
public:
    static constexpr int kDays = 7;  // Monday first
    std::string GetName() const override { return "ExportScheduleWeek"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    bool GetDay(int index) const { return index >= 0 && index < kDays && m_days[index]; }
    void SetDay(int index, bool value)
    {
        if (index >= 0 && index < kDays) {
            m_days[index] = value;
        }
    }

private:
    bool m_days[kDays] = {};
};

class CExportTaskData : public CSerializable {
public:
    using CameraMap = std::map<int, CExportCameraData>;

    std::string GetName() const override { return "ExportTask"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    std::string GetVersion() const { return m_version; }
    void SetVersion(const std::string& value) { m_version = value; }
    std::string GetUserId() const { return m_userId; }
    void SetUserId(const std::string& value) { m_userId = value; }
    std::string GetUserPw() const { return m_userPw; }
    void SetUserPw(const std::string& value) { m_userPw = value; }
    std::string GetFrom() const { return m_from; }
    void SetFrom(const std::string& value) { m_from = value; }
    std::string GetTo() const { return m_to; }
    void SetTo(const std::string& value) { m_to = value; }
    int GetKind() const { return m_kind; }
    void SetKind(int value) { m_kind = value; }
    std::string GetPath() const { return m_path; }
    void SetPath(const std::string& value) { m_path = value; }
    bool GetChildNameFolder() const { return m_childNameFolder; }
    void SetChildNameFolder(bool value) { m_childNameFolder = value; }
    std::string GetFileName() const { return m_fileName; }
    void SetFileName(const std::string& value) { m_fileName = value; }
    std::string GetServerAddr() const { return m_serverAddr; }
    void SetServerAddr(const std::string& value) { m_serverAddr = value; }
    int GetServerPort() const { return m_serverPort; }
    void SetServerPort(int value) { m_serverPort = value; }
    std::string GetSystemKey() const { return m_systemKey; }
    void SetSystemKey(const std::string& value) { m_systemKey = value; }
    std::string GetExportProgram() const { return m_exportProgram; }
    void SetExportProgram(const std::string& value) { m_exportProgram = value; }
    bool GetAddSystemKey() const { return m_addSystemKey; }
    void SetAddSystemKey(bool value) { m_addSystemKey = value; }
    uint32_t GetRecvTime() const { return m_recvTime; }
    void SetRecvTime(uint32_t value) { m_recvTime = value; }
    int GetStatus() const { return m_status; }
    void SetStatus(int value) { m_status = value; }
    std::string GetPassword() const { return m_password; }
    void SetPassword(const std::string& value) { m_password = value; }
    std::string GetEncryptionKey() const { return m_encryptionKey; }
    void SetEncryptionKey(const std::string& value) { m_encryptionKey = value; }
    bool GetHiddenMode() const { return m_hiddenMode; }
    void SetHiddenMode(bool value) { m_hiddenMode = value; }

    CExportSchedule GetSchedule() const { return m_schedule; }
    void SetSchedule(const CExportSchedule& value) { m_schedule = value; }
    CExportScheduleWeek GetScheduleWeek() const { return m_week; }
    void SetScheduleWeek(const CExportScheduleWeek& value) { m_week = value; }
    const CameraMap& GetCameras() const { return m_cameras; }
    void SetCameras(const CameraMap& cameras) { m_cameras = cameras; }

private:
    std::string m_version;
    std::string m_userId;
    std::string m_userPw;
    std::string m_from;
    std::string m_to;
    int m_kind = 0;
    std::string m_path;
    bool m_childNameFolder = false;
    std::string m_fileName;
    std::string m_serverAddr;
    int m_serverPort = 0;
    std::string m_systemKey;
    std::string m_exportProgram;
    bool m_addSystemKey = false;
    uint32_t m_recvTime = 0;
    int m_status = 0;
    std::string m_password;
    std::string m_encryptionKey;
    bool m_hiddenMode = false;
    CameraMap m_cameras;
    CExportSchedule m_schedule;
    CExportScheduleWeek m_week;
};
