#pragma once
// One camera of an export task: the record written under the node "Camera".

#include "entity/Serializable.h"

#include <cstdint>
#include <string>

class CExportCameraData : public CSerializable {
public:
    static constexpr const char* kNodeName = "Camera";

    std::string GetName() const override { return kNodeName; }
    // Values "id", "name", "xunid", "xunchannel" and "datastoreid", in this order.
    void Serialize(CSerializationInfo& node) const override;
    // Reads nothing from a node of another name (compared without case). Missing texts become empty,
    // missing numbers 0.
    void Deserialize(const CSerializationInfo& node) override;

    int32_t GetCameraID() const { return m_id; }
    void SetCameraID(int32_t id) { m_id = id; }
    const std::string& GetCameraName() const { return m_name; }
    void SetCameraName(const std::string& name) { m_name = name; }
    int32_t GetXunID() const { return m_xunId; }
    void SetXunID(int32_t id) { m_xunId = id; }
    int32_t GetXunChannel() const { return m_xunChannel; }
    void SetXunChannel(int32_t channel) { m_xunChannel = channel; }
    int32_t GetDataStoreID() const { return m_dataStoreId; }
    void SetDataStoreID(int32_t id) { m_dataStoreId = id; }

private:
    int32_t m_id = 0;
    std::string m_name;
    int32_t m_xunId = 0;
    int32_t m_xunChannel = 0;
    int32_t m_dataStoreId = 0;
};
