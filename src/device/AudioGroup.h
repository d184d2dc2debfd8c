#pragma once
// The side of an audio-group device (type 50000) that the layer's group commands use. The group
// device itself belongs to the vendor and audio subsystem, which implements this beside CBaseDev.

#include <cstdint>

class CBaseDev;

class IAudioGroup {
public:
    virtual ~IAudioGroup() = default;

    // Makes the device the group's encoder: 0, or nonzero when the group has one already.
    virtual int32_t AddEncDev(CBaseDev* device) = 0;
    // Starts a member thread for the device: a result code.
    virtual int32_t AddDevice(CBaseDev* device) = 0;
    // Clears the encoder when it is the device, or stops and removes its member thread.
    virtual void RemoveDevice(CBaseDev* device) = 0;
    // Stops every member thread: a result code.
    virtual int32_t StopDevices() = 0;
};
