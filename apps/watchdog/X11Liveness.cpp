#include "watchdog/Liveness.h"

#include "core/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

// Owns a reply or event that xcb allocated with malloc.
template <typename T>
struct XcbFree {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, XcbFree<T>>;

class CX11Liveness : public ILivenessProbe {
public:
    explicit CX11Liveness(std::string display) : m_display(std::move(display)) {}
    ~CX11Liveness() override { Disconnect(); }
    CX11Liveness(const CX11Liveness&) = delete;
    CX11Liveness& operator=(const CX11Liveness&) = delete;

    bool Connect()
    {
        Disconnect();
        int screenNumber = 0;
        m_connection = xcb_connect(m_display.c_str(), &screenNumber);
        if (xcb_connection_has_error(m_connection)) {
            Disconnect();
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        if (screens.rem == 0) {
            Disconnect();
            return false;
        }
        m_root = screens.data->root;
        const char* names[] = {"WM_PROTOCOLS",        "_NET_WM_PING",
                               "_NET_WM_PID",         "_NET_CLIENT_LIST_STACKING",
                               "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                               "WM_CLIENT_LEADER"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i) {
            cookies[i] = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
        }
        xcb_atom_t* atoms[] = {&m_wmProtocols, &m_netWmPing,         &m_netWmPid,     &m_clientListStacking,
                               &m_windowType,  &m_windowTypeNormal, &m_clientLeader};
        bool ok = true;
        for (size_t i = 0; i < std::size(names); ++i) {
            XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
            ok = ok && reply != nullptr;
            *atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        if (!ok) {
            Disconnect();
        }
        return ok;
    }

    std::vector<uint32_t> GetAppWindowsOfProcess(uint32_t pid) override
    {
        std::vector<uint32_t> found;
        if (!EnsureConnected()) {
            return found;
        }
        for (xcb_window_t window : TopLevelWindows()) {
            if (IsAppWindowOf(window, pid)) {
                found.push_back(window);
            }
        }
        return found;
    }

    bool WindowExists(uint32_t window) override
    {
        if (!EnsureConnected()) {
            return false;
        }
        return Attributes(window) != nullptr;
    }

    bool Ask(uint32_t window, int64_t timeoutMs) override
    {
        if (!EnsureConnected()) {
            return false;
        }
        DropEvents();
        // The answer is sent to the root window, and only clients that selected one of the event kinds the
        // answering toolkit names receive it: Qt names StructureNotify and SubstructureRedirect, others
        // SubstructureNotify and SubstructureRedirect. SubstructureRedirect is the window manager's alone, so both
        // notify kinds are selected, and only for as long as the question lasts.
        const uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &watch);

        const uint32_t cookie = ++m_cookie;
        xcb_client_message_event_t ping {};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = window;
        ping.type = m_wmProtocols;
        ping.data.data32[0] = m_netWmPing;
        ping.data.data32[1] = cookie;
        ping.data.data32[2] = window;
        // No event mask: the event goes to the client that made the window.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
        xcb_flush(m_connection);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool answered = false;
        while (!answered && !xcb_connection_has_error(m_connection)) {
            while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
                if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
                    continue;
                }
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                answered = answered || (message->type == m_wmProtocols && message->data.data32[0] == m_netWmPing &&
                                        message->data.data32[1] == cookie && message->data.data32[2] == window);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (answered || left <= 0) {
                break;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left));
        }
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &none);
        xcb_flush(m_connection);
        return answered;
    }

    std::string Describe() const override { return "_NET_WM_PING on display " + m_display; }

private:
    void Disconnect()
    {
        if (m_connection != nullptr) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }

    // After the X server went away, a new connection is tried once per call.
    bool EnsureConnected()
    {
        if (m_connection != nullptr && !xcb_connection_has_error(m_connection)) {
            return true;
        }
        if (Connect()) {
            WriteLog(ZEM_LOG_SITE("CX11Liveness::EnsureConnected"), "Connected again to display %s\r\n",
                     m_display.c_str());
            return true;
        }
        return false;
    }

    void DropEvents()
    {
        while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        }
    }

    // The values of a 32-bit property; empty when the window has none.
    std::vector<uint32_t> Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 4096), nullptr));
        if (!reply || reply->format != 32) {
            return {};
        }
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }

    // The top-level windows, the top of the stacking order first: the window manager's client list when one
    // runs (its frames are the root's children), else the root's children.
    std::vector<xcb_window_t> TopLevelWindows()
    {
        std::vector<xcb_window_t> windows = Property32(m_root, m_clientListStacking, XCB_ATOM_WINDOW);
        if (windows.empty()) {
            XcbPtr<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        std::reverse(windows.begin(), windows.end());  // both lists run from the bottom up
        return windows;
    }

    // A visible, normal top-level window of the process, owned by no other window, that takes part in
    // _NET_WM_PING (a window that does not list it would never answer).
    bool IsAppWindowOf(xcb_window_t window, uint32_t pid)
    {
        const std::vector<uint32_t> windowPid = Property32(window, m_netWmPid, XCB_ATOM_CARDINAL);
        if (windowPid.empty() || windowPid[0] != pid) {
            return false;
        }
        const XcbPtr<xcb_get_window_attributes_reply_t> attributes = Attributes(window);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect) {
            return false;
        }
        if (HasOwner(window)) {
            return false;
        }
        const std::vector<uint32_t> types = Property32(window, m_windowType, XCB_ATOM_ATOM);
        if (!types.empty() && std::find(types.begin(), types.end(), m_windowTypeNormal) == types.end()) {
            return false;
        }
        const std::vector<uint32_t> protocols = Property32(window, m_wmProtocols, XCB_ATOM_ATOM);
        return std::find(protocols.begin(), protocols.end(), m_netWmPing) != protocols.end();
    }

    // Whether the window is transient for another window (a dialog over its main window). Toolkits mark a
    // window without a parent as transient for its whole group instead: for None, the root, or the group's
    // leader, a hidden window (Qt does so). Such a window has no owner the user sees.
    bool HasOwner(xcb_window_t window)
    {
        const std::vector<uint32_t> owner = Property32(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        if (owner.empty() || owner[0] == XCB_WINDOW_NONE || owner[0] == m_root) {
            return false;
        }
        const std::vector<uint32_t> clientLeader = Property32(window, m_clientLeader, XCB_ATOM_WINDOW);
        // WM_HINTS: flags first, the window group ninth when the group flag is set.
        constexpr uint32_t kWindowGroupHint = 1u << 6;
        const std::vector<uint32_t> hints = Property32(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
        const bool toGroupLeader = (!clientLeader.empty() && owner[0] == clientLeader[0]) ||
                                   (hints.size() >= 9 && (hints[0] & kWindowGroupHint) != 0 && owner[0] == hints[8]);
        return !toGroupLeader || IsViewable(owner[0]);
    }

    bool IsViewable(xcb_window_t window)
    {
        const XcbPtr<xcb_get_window_attributes_reply_t> attributes = Attributes(window);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // None when the window does not exist.
    XcbPtr<xcb_get_window_attributes_reply_t> Attributes(xcb_window_t window)
    {
        return XcbPtr<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    }

    std::string m_display;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_wmProtocols = 0;
    xcb_atom_t m_netWmPing = 0;
    xcb_atom_t m_netWmPid = 0;
    xcb_atom_t m_clientListStacking = 0;
    xcb_atom_t m_windowType = 0;
    xcb_atom_t m_windowTypeNormal = 0;
    xcb_atom_t m_clientLeader = 0;
    uint32_t m_cookie = 0;
};

}  // namespace

std::unique_ptr<ILivenessProbe> OpenX11Liveness()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        return nullptr;
    }
    auto probe = std::make_unique<CX11Liveness>(display);
    if (!probe->Connect()) {
        WriteLogLevel(ZEM_LOG_SITE("OpenX11Liveness"), 1, "ERROR - Cannot open the X display '%s'\r\n", display);
        return nullptr;
    }
    return probe;
}
