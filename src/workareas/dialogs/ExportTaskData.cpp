#include "workareas/dialogs/ExportTaskData.h"

#include "entity/SerializationInfo.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace exporttask {

const char* const kWeekDays[CExportScheduleWeek::kDays] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                           "Friday", "Saturday", "Sunday"};

void AddBool(CSerializationInfo& node, const char* key, bool value)
{
    node.AddValue(key, value ? "1" : "0");
}

int ReadInt(const CSerializationInfo& node, const char* key)
{
    return std::atoi(node.GetTextValue(key).c_str());
}

// Only "1" is true, as the export program writes it.
bool ReadBool(const CSerializationInfo& node, const char* key)
{
    return node.GetBoolValue(key, false);
}

// The node for the next record: the first child, or the sibling after the last one written.
CSerializationInfo* NextChild(CSerializationInfo& node, CSerializationInfo*& last)
{
    last = last == nullptr ? node.GetChild() : last->AddListItem();
    return last;
}

// The tree's readers lower-case element names, so a node read back is matched without regard to case.
bool IsNode(const CSerializationInfo& node, const std::string& name)
{
    return strcasecmp(node.GetName().c_str(), name.c_str()) == 0;
}

}  // namespace exporttask

void CExportSchedule::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddIntValue("RecurrenceKind", m_recurrenceKind);
    node.AddValue("StartDate", m_startDate);
    node.AddValue("StartTime", m_startTime);
    node.AddIntValue("RecurrenceDayOffset", m_dayOffset);
    node.AddValue("LastExecutedTime", m_lastExecuted);
}

void CExportSchedule::Deserialize(const CSerializationInfo& node)
{
    if (!exporttask::IsNode(node, GetName())) {
        return;
    }
    m_recurrenceKind = exporttask::ReadInt(node, "recurrencekind");
    m_startDate = node.GetTextValue("startdate");
    m_startTime = node.GetTextValue("starttime");
    m_dayOffset = exporttask::ReadInt(node, "recurrencedayoffset");
    m_lastExecuted = node.GetTextValue("lastexecutedtime");
}

void CExportScheduleWeek::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    for (int i = 0; i < kDays; ++i) {
        exporttask::AddBool(node, exporttask::kWeekDays[i], m_days[i]);
    }
}

void CExportScheduleWeek::Deserialize(const CSerializationInfo& node)
{
    if (!exporttask::IsNode(node, GetName())) {
        return;
    }
    for (int i = 0; i < kDays; ++i) {
        std::string key = exporttask::kWeekDays[i];
        for (char& c : key) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        m_days[i] = exporttask::ReadBool(node, key.c_str());
    }
}

void CExportTaskData::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Version", m_version);
    node.AddValue("userid", m_userId);
    node.AddValue("userpw", m_userPw);
    node.AddValue("from", m_from);
    node.AddValue("to", m_to);
    node.AddIntValue("kind", m_kind);
    node.AddValue("path", m_path);
    exporttask::AddBool(node, "ChildNameFolder", m_childNameFolder);
    node.AddValue("filename", m_fileName);
    node.AddValue("serveraddr", m_serverAddr);
    node.AddIntValue("serverport", m_serverPort);
    node.AddValue("systemkey", m_systemKey);
    node.AddValue("exportprogram", m_exportProgram);
    exporttask::AddBool(node, "addsystemkey", m_addSystemKey);
    node.AddUIntValue("recvtime", m_recvTime);
    node.AddIntValue("status", m_status);
    node.AddValue("password", m_password);
    node.AddValue("encryptionkey", m_encryptionKey);
    exporttask::AddBool(node, "HiddenMode", m_hiddenMode);
    CSerializationInfo* last = nullptr;
    for (const auto& [id, camera] : m_cameras) {
        camera.Serialize(*exporttask::NextChild(node, last));
    }
    m_schedule.Serialize(*exporttask::NextChild(node, last));
    m_week.Serialize(*exporttask::NextChild(node, last));
}

void CExportTaskData::Deserialize(const CSerializationInfo& node)
{
    if (!exporttask::IsNode(node, GetName())) {
        return;
    }
    m_version = node.GetTextValue("version");
    m_userId = node.GetTextValue("userid");
    m_userPw = node.GetTextValue("userpw");
    m_from = node.GetTextValue("from");
    m_to = node.GetTextValue("to");
    m_kind = exporttask::ReadInt(node, "kind");
    m_path = node.GetTextValue("path");
    m_childNameFolder = exporttask::ReadBool(node, "childnamefolder");
    m_fileName = node.GetTextValue("filename");
    m_serverAddr = node.GetTextValue("serveraddr");
    m_serverPort = exporttask::ReadInt(node, "serverport");
    m_systemKey = node.GetTextValue("systemkey");
    m_exportProgram = node.GetTextValue("exportprogram");
    m_addSystemKey = exporttask::ReadBool(node, "addsystemkey");
    m_recvTime = static_cast<uint32_t>(std::strtoul(node.GetTextValue("recvtime").c_str(), nullptr, 10));
    m_status = exporttask::ReadInt(node, "status");
    m_password = node.GetTextValue("password");
    m_encryptionKey = node.GetTextValue("encryptionkey");
    m_hiddenMode = exporttask::ReadBool(node, "hiddenmode");
    m_cameras.clear();
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (exporttask::IsNode(*child, "Camera")) {
            CExportCameraData camera;
            camera.Deserialize(*child);
            m_cameras[camera.GetCameraID()] = camera;  // a later camera of the same id replaces the earlier
        } else if (exporttask::IsNode(*child, "ExportSchedule")) {
            m_schedule.Deserialize(*child);
        } else if (exporttask::IsNode(*child, "ExportScheduleWeek")) {
            m_week.Deserialize(*child);
        }
    }
}
