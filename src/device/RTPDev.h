#pragma once
// An RTSP camera (device type 21000): one stream sub-device per stream of its description. The
// camera's own thread ("CBaseDev-<key>") hands each stream command to the sub-device of the
// command's stream index, starting that sub-device first when needed; PTZ and talk commands go at
// once to the first sub-device with an open stream.

#include "device/BaseDev.h"
#include "device/RTPBaseDev.h"

#include <memory>
#include <vector>

class CRTPDev : public CBaseDev {
public:
    static constexpr int kMaxStreams = 5;  // stream paths and transports of a description

    CRTPDev(CVDL* owner, const VDL_DEVICE_INFO& info, const VDL_CALLBACK_INFO& callbacks);
    ~CRTPDev() override;

    int32_t ExecCommand(VDL_COMMAND_DATA* command) override;

    // The first sub-device takes the stream id and channel of a command that followed a link.
    void TakeLinkedStream(int64_t streamAndChannel);
    int GetSubDeviceCount() const { return static_cast<int>(m_subDevices.size()); }
    CRTPBaseDev* GetSubDevice(int index) const;

protected:
    bool DoJob() override;

private:
    // To the first sub-device that runs and has an opener (0x104102: to every sub-device): its
    // result; 5 without streams, 4 when none took it.
    int32_t Forward(VDL_COMMAND_DATA* command);
    // Stops every running sub-device and waits until none runs (logged when slow).
    void StopSubDevices();

    std::vector<std::unique_ptr<CRTPBaseDev>> m_subDevices;
};
