#pragma once
// Cameras that analyse video themselves: the regions and rules drawn for an analytics device are written into the
// camera over its web interface instead of to an analytics server. IAIDeviceAdapter is such a camera;
// CSKTFocusDevice the SK telecom AI cameras (FIC-BM2A1-G, FIC-DM2A1-W, IPC-BM2A1-G, IPC-DM2A1-W), configured with
// four JSON PUTs under Digest authentication, without TLS.

#include "analytics/servers/QelConfigSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IAIDeviceAdapter {
public:
    virtual ~IAIDeviceAdapter() = default;
    // The analytics intelligent-event ids the camera implements.
    virtual std::vector<int32_t> GetEventTypes() = 0;
    // Writes the device's regions and rules into its camera. Errors: 20000 no source or a device key of 0 or
    // less; 20018 the device or its camera not found. A failed request leaves the code as it was.
    virtual bool SetDeviceROI(IQelConfigSource* store, int32_t* error, int32_t qelDeviceID) = 0;
};

class CSKTFocusDevice : public IAIDeviceAdapter {
public:
    // 1 for models FIC-BM2A1-G and FIC-DM2A1-W, 2 for IPC-BM2A1-G and IPC-DM2A1-W, when the vendor is
    // "SK telecom"; 0 otherwise. Compared without regard to letter case.
    static int GetModelKind(const std::string& vendor, const std::string& model);
    // For a camera of kind 1 or 2: one id per recognised name, in the names' order: "Person" 2002,
    // "Vehicle" 2003, "Bike" 2004 (any case); other names add nothing. Empty for any other camera.
    static std::vector<int32_t> GetClassIDs(const std::string& vendor, const std::string& model,
                                            const std::vector<std::string>& classNames);

    // {100009}.
    std::vector<int32_t> GetEventTypes() override;
    bool SetDeviceROI(IQelConfigSource* store, int32_t* error, int32_t qelDeviceID) override;
    // One PUT to the camera (a Digest challenge answered once on a new connection): true when it answered 200.
    bool SendPut(const QelCameraRow& camera, const std::string& uri, const std::string& body);

    // The three request bodies, as sent.
    static std::string MakeRuleBody(const std::vector<QelRegionRow>& regions);
    static std::string MakeRegionBody(IQelConfigSource& store, const std::vector<QelRegionRow>& regions);

    static constexpr int kConnectTimeoutMs = 2000;
};

// The adapter for the camera's vendor and model; none when the camera is not one of the supported models.
std::shared_ptr<IAIDeviceAdapter> CreateAIDeviceAdapter(const std::string& vendor, const std::string& model);
