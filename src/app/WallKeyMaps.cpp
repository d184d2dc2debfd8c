#include "app/WallKeyMaps.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <memory>
#include <type_traits>

template <class Map>
bool CWallKeyMap<Map>::HandleKey(QWidget* window, uint32_t message, uint32_t key, uint32_t flags)
{
    const bool ctrl = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    return m_map.HandleKey(window, message, static_cast<int32_t>(key), ctrl, (flags & kWallKeyAlt) != 0) != 0;
}

template <class Map>
bool CWallKeyMap<Map>::HandleKeyEvent(QWidget*, const QKeyEvent& event)
{
    return m_map.HandleKeyEvent(event) != 0;
}

template <class Map>
void CWallKeyMap<Map>::SetHandler(std::function<void(int command)> handler)
{
    m_handler = std::move(handler);
    if (!m_handler) {
        m_map.SetHandler(nullptr, nullptr);
    } else if constexpr (std::is_same_v<Map, CGuiKeyMap>) {
        m_map.SetHandler([](uint32_t command, const char*, int, void* context) {
            static_cast<CWallKeyMap*>(context)->m_handler(static_cast<int>(command));
        }, this);
    } else {
        m_map.SetHandler([](uint32_t code, const char*, int32_t, void*, void* context) {
            static_cast<CWallKeyMap*>(context)->m_handler(static_cast<int>(code));
        }, this);
    }
}

template class CWallKeyMap<CGuiKeyMap>;
template class CWallKeyMap<CPTZKeyMap>;

void InstallWallKeyMaps(CD3Display& wall)
{
    wall.SetKeyMaps(std::make_shared<CWallKeyMap<CPTZKeyMap>>(), std::make_shared<CWallKeyMap<CGuiKeyMap>>());
}
