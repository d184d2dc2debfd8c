#pragma once
// The pop-up live video dialog as the event monitor opens it. The dialog holds the live video panel, whose
// library comes after the event monitor's, so the event monitor knows it only through this face and asks the
// maker the program installs at start-up for one. Without a maker the cell command opens nothing.

#include "analytics/records/VAREventMessage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CVAR;
class QWidget;

class ILiveVideoPopup {
public:
    virtual ~ILiveVideoPopup() = default;
    // Before the dialog runs: the caption's first half, the fixed layout of its wall, the event, what it shows
    // (0 the event's camera, 1 with its site's cameras, 2 with its listed cameras) and the event's rule.
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetLayoutName(const std::string& name) = 0;
    virtual void SetEventKey(const _EVENT_KEY& key) = 0;
    virtual void SetMode(int mode) = 0;
    virtual void SetIntelligentEventKey(int32_t key) = 0;
    // While the dialog runs, on the thread that received it: a live analytics record for its video.
    virtual void OnAnalyticsReceived(const std::shared_ptr<CVAR>& record) = 0;
    // Runs the dialog modally and answers its result.
    virtual int RunModal() = 0;
};

using LiveVideoPopupMaker = std::function<std::unique_ptr<ILiveVideoPopup>(QWidget* parent)>;
void SetLiveVideoPopupMaker(LiveVideoPopupMaker maker);
// A new dialog over the parent, or none when the program installed no maker.
std::unique_ptr<ILiveVideoPopup> MakeLiveVideoPopup(QWidget* parent);
