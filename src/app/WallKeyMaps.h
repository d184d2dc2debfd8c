#pragma once
// The key maps of a video wall. Every window that makes a wall calls InstallWallKeyMaps before
// CD3Display::Create: the wall then offers its keys to a PTZ map, which has no handler and so declines every key,
// and to a GUI map, in which Create installs the wall's GUI command handler. (Offered first, a PTZ map with a
// handler would take Left, Right, Home, End, PgUp and PgDn, the GUI map's playback step and speed keys.) The first map made in the process
// loads the shortcut tables (the built-in bindings and Xml/Shortcuts.xml beside the program).

#include "display/qt/wall/D3Display.h"
#include "ui/windows/KeyMap.h"

#include <functional>

// A key map of the window layer as the wall sees it. Keys come with the modifiers of their event (Ctrl as the
// keyboard's state when only a virtual-key code is at hand); auto-repeated releases of X11 end nothing.
template <class Map>
class CWallKeyMap : public IWallKeyMap {
public:
    bool HandleKey(QWidget* window, uint32_t message, uint32_t key, uint32_t flags) override;
    bool HandleKeyEvent(QWidget* window, const QKeyEvent& event) override;
    // The GUI map calls the handler with its command number, the PTZ map with its code (its query text is for
    // an owner that takes the map itself).
    void SetHandler(std::function<void(int command)> handler) override;
    Map& GetMap() { return m_map; }

private:
    Map m_map;
    std::function<void(int)> m_handler;
};

extern template class CWallKeyMap<CGuiKeyMap>;
extern template class CWallKeyMap<CPTZKeyMap>;

void InstallWallKeyMaps(CD3Display& wall);
