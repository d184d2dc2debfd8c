#pragma once
// A player's display for benches that only watch the pictures a player draws: everything but DrawFrame is taken
// and ignored.

#include "player/PlayerDisplay.h"

#include <memory>
#include <string>

class BenchTileDisplay : public IPlayerDisplay {
public:
    void* GetDeviceHandle() override { return nullptr; }
    bool IsWindow() override { return true; }
    int ResetChannel(int) override { return 1; }
    int ReadDeviceMetaText(int, const std::string&) override { return 1; }
    int SetObjectMeta(int, std::shared_ptr<CQelMeta>) override { return 0; }
    int SetCountMeta(int, std::shared_ptr<CQelMeta>) override { return 0; }
    int SetFaceMeta(int, std::shared_ptr<CQelMeta>) override { return 0; }
    int SetLineCrossCount(int, const CQelMeta&) override { return 0; }
    int GetAnalyticsDisplay(int) override { return 0; }
};
