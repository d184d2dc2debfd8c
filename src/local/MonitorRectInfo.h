#pragma once
// Where the event monitor and the detail monitor windows stand: "MonitorRectInfo.xml" of the Setting folder,
//
//   <MonitorRectInfo><EventMonitor><Rect><Left/><Top/><Right/><Bottom/><Maximized/></Rect></EventMonitor>
//                    <DetailMonitor><Rect>...</Rect></DetailMonitor></MonitorRectInfo>
//
// Rectangles are screen coordinates of the window's outer frame in the screens' own (device) pixels. A missing or malformed file leaves the
// initial rectangles: 1280 x 768 each, the detail monitor's 1920 pixels right of the event monitor's.

#include "local/RecordFile.h"

#include <cstdint>
#include <string>

class CSerializationInfo;

struct MonitorRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool Maximized = false;

    bool operator==(const MonitorRect& other) const = default;
};

class CMonitorRectInfo : public CLocalRecordFile {
public:
    CMonitorRectInfo() : CLocalRecordFile(kXmlNoDeclaredEncoding, LocalFileAccess::Shared) {}

    std::string GetName() const override { return "MonitorRectInfo"; }
    void Serialize(CSerializationInfo& node) const override;
    // Nothing changes when the node is not MonitorRectInfo (any case). Each child EventMonitor or
    // DetailMonitor (any case; a later one wins) whose first child is Rect sets that monitor: the four
    // coordinates from their leading digits (0 when missing), Maximized true only for "1".
    void Deserialize(const CSerializationInfo& node) override;

    MonitorRect EventMonitor{320, 180, 1600, 948, false};
    MonitorRect DetailMonitor{2240, 180, 3520, 948, false};
};
