#pragma once
// The handshake record a started suite program writes beside its executable ("xml/App_<name>.xml", root
// "AppInfo"): its process, main thread, main window and the process that started it. The client only reads it.

#include "entity/Serializable.h"

#include <cstdint>
#include <string>

class CAppInfoBase : public CSerializable {
public:
    static constexpr const char* kNodeName = "AppInfo";

    std::string GetName() const override { return kNodeName; }
    // "ProcessId", "MainThreadId" and "OwnerProcessId" as "%u", "MainWindowHandle" as a signed 64-bit number.
    void Serialize(CSerializationInfo& node) const override;
    // Nothing from a node of another name (compared without case); a missing value is 0.
    void Deserialize(const CSerializationInfo& node) override;

    uint32_t GetProcessId() const { return m_processId; }
    void SetProcessId(uint32_t id) { m_processId = id; }
    uint32_t GetMainThreadId() const { return m_mainThreadId; }
    void SetMainThreadId(uint32_t id) { m_mainThreadId = id; }
    int64_t GetMainWindowHandle() const { return m_mainWindowHandle; }
    void SetMainWindowHandle(int64_t handle) { m_mainWindowHandle = handle; }
    uint32_t GetOwnerProcessId() const { return m_ownerProcessId; }
    void SetOwnerProcessId(uint32_t id) { m_ownerProcessId = id; }

private:
    uint32_t m_processId = 0;
    uint32_t m_mainThreadId = 0;
    int64_t m_mainWindowHandle = 0;
    uint32_t m_ownerProcessId = 0;
};

class CAppInfo : public CAppInfoBase {
public:
    // Reads the handshake file; false (the record left empty) when it cannot be read or is not an AppInfo.
    bool Load(const std::string& path);
};
