#pragma once
// The management server's camera-list document: cameras ("CameraListItem") with the recording server
// ("RecordingServer") that holds their recordings, read and written through the serialisation tree, so one
// record travels as XML or JSON. Readers find values under lower-case keys, as the XML and JSON readers
// leave them.

#include "entity/Serializable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CJOVDataServer : public CSerializable {
public:
    static constexpr const char* kNodeName = "RecordingServer";

    std::string GetName() const override { return kNodeName; }
    // Address, Port, ID, Password, Channel.
    void Serialize(CSerializationInfo& node) const override;
    // Nothing for a node of another name (compared without case); absent texts become "", numbers 0.
    void Deserialize(const CSerializationInfo& node) override;

    const std::string& GetAddress() const { return m_address; }
    void SetAddress(const std::string& value) { m_address = value; }
    int32_t GetPort() const { return m_port; }
    void SetPort(int32_t value) { m_port = value; }
    const std::string& GetID() const { return m_id; }
    void SetID(const std::string& value) { m_id = value; }
    const std::string& GetPassword() const { return m_password; }
    void SetPassword(const std::string& value) { m_password = value; }
    int32_t GetChannel() const { return m_channel; }
    void SetChannel(int32_t value) { m_channel = value; }

    bool operator==(const CJOVDataServer& other) const;

private:
    std::string m_address;
    int32_t m_port = 0;
    std::string m_id;
    std::string m_password;
    int32_t m_channel = 0;
};

class CJOVDataCamera : public CSerializable {
public:
    static constexpr const char* kNodeName = "CameraListItem";
    // Field name -> value, in name order.
    using TextMap = std::map<std::string, std::string>;

    std::string GetName() const override { return kNodeName; }
    // The ten plain values in table order, the recording server as the first child, one "UserField" child
    // (FieldName, FieldValue) per user field, then every other value on the node itself under its own key.
    void Serialize(CSerializationInfo& node) const override;
    // Nothing for a node of another name (compared without case). Otherwise the ten values (absent texts "",
    // numbers 0, Enable true only for exactly "1"), every remaining value into the other values, and from the
    // children the recording server and the user fields (a later field of the same name wins).
    void Deserialize(const CSerializationInfo& node) override;

    int32_t GetKey() const { return m_key; }
    void SetKey(int32_t value) { m_key = value; }
    bool GetEnable() const { return m_enable; }
    void SetEnable(bool value) { m_enable = value; }
    const std::string& GetCameraName() const { return m_name; }
    void SetCameraName(const std::string& value) { m_name = value; }
    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& value) { m_type = value; }
    const std::string& GetAddress() const { return m_address; }
    void SetAddress(const std::string& value) { m_address = value; }
    int32_t GetPort() const { return m_port; }
    void SetPort(int32_t value) { m_port = value; }
    const std::string& GetRtspUrl1() const { return m_rtspUrl1; }
    void SetRtspUrl1(const std::string& value) { m_rtspUrl1 = value; }
    const std::string& GetRtspUrl2() const { return m_rtspUrl2; }
    void SetRtspUrl2(const std::string& value) { m_rtspUrl2 = value; }
    const std::string& GetLatitude() const { return m_latitude; }
    void SetLatitude(const std::string& value) { m_latitude = value; }
    const std::string& GetLongitude() const { return m_longitude; }
    void SetLongitude(const std::string& value) { m_longitude = value; }
    CJOVDataServer GetRecordingServer() const { return m_server; }
    void SetRecordingServer(const CJOVDataServer& server) { m_server = server; }
    const TextMap& GetUserFields() const { return m_userFields; }
    void SetUserFields(const TextMap& fields) { m_userFields = fields; }
    const TextMap& GetOtherValues() const { return m_otherValues; }
    void SetOtherValues(const TextMap& values) { m_otherValues = values; }

    bool operator==(const CJOVDataCamera& other) const;

private:
    int32_t m_key = 0;
    bool m_enable = false;
    std::string m_name;
    std::string m_type;
    std::string m_address;
    int32_t m_port = 0;
    std::string m_rtspUrl1;
    std::string m_rtspUrl2;
    std::string m_latitude;
    std::string m_longitude;
    CJOVDataServer m_server;
    TextMap m_userFields;
    TextMap m_otherValues;
};

// A camera list: the node "CameraListDocument" whose single child "CameraList" holds one camera per child, in
// list order.
class CJOVDataCameraList : public CSerializable {
public:
    static constexpr const char* kNodeName = "CameraListDocument";
    static constexpr const char* kListName = "CameraList";

    std::string GetName() const override { return kNodeName; }
    void Serialize(CSerializationInfo& node) const override;
    // Nothing for a node of another name (compared without case); otherwise the list is replaced by one camera
    // read from each child of the node's first child.
    void Deserialize(const CSerializationInfo& node) override;

    std::vector<CJOVDataCamera>& GetCameras() { return m_cameras; }
    const std::vector<CJOVDataCamera>& GetCameras() const { return m_cameras; }

private:
    std::vector<CJOVDataCamera> m_cameras;
};
