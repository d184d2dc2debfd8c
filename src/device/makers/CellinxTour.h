#pragma once
// The preset tour of a Cellinx device ("CPresetTourThread"): the PTZ cameras' tour, each step sent to
// the device as an immediate PTZ command.

#include "device/RTPPresetTourThread.h"

class CPresetTourThread : public CRTPPresetTourThread {
public:
    bool Start(int32_t channel, const CTokenList& tokens, CBaseDev* device, std::shared_ptr<CDeviceClock> clock)
    {
        return CRTPPresetTourThread::Start(channel, tokens, device, std::move(clock), "CPresetTourThread");
    }
};
