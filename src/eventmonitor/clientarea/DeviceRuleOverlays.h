#pragma once
// The overlays of an analytics device's rules on one channel of a video wall: its enabled regions (a region
// group once, by its first region; water-level gauges; crowd-density areas with their labels, styled by the
// crowd-density management type) and its lines that raise events or form groups. The event monitor's cells and
// the monitor panels draw them alike.

class CD3Display;
class CTBLQelDevice;

// Which path the log lines name: a cell connecting its device, or the event monitor's region switch.
enum class RuleOverlayLog { kConnectDevice, kViewRoi };

// Without presets (recorded video) every region is shown whatever the PTZ preset it is analysed at.
void SetDeviceRuleOverlays(CD3Display& display, int channel, const CTBLQelDevice& device, int crowdType,
                           bool usePresets = true, RuleOverlayLog log = RuleOverlayLog::kConnectDevice);
