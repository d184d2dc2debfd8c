// The X11 liveness question on a private X server: which windows of a program are asked, and that answers sent
// the ways toolkits send them reach the watchdog. The windows belong to a small X client of the test's own, which
// answers _NET_WM_PING as the toolkit it imitates does.

#include "ScopedEnv.h"
#include "TestServices.h"
#include "watchdog/Liveness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Where a window says it belongs (WM_TRANSIENT_FOR).
enum class Owner {
    NotTransient,
    NoneWindow,      // transient for None: for its whole group
    Root,            // transient for the root: for its whole group
    HiddenLeader,    // transient for its group's hidden leader window, as Qt marks a window without a parent
    ShownLeader,     // transient for its group's leader that is a shown window: a dialog over its main window
    ShownWindow,     // transient for another shown window
    HiddenWindow,    // transient for a hidden window that is not its group's leader
};

struct WindowCase {
    const char* name;
    Owner owner = Owner::NotTransient;
    bool ownPid = true;
    bool mapped = true;
    bool overrideRedirect = false;
    bool listsPing = true;
    std::vector<const char*> types;  // _NET_WM_WINDOW_TYPE, none when empty
    bool asked = false;          // expected among the program's windows
    bool clientLeader = true;    // WM_CLIENT_LEADER names the group's leader too, not only WM_HINTS
};

// An X client standing in for a toolkit: makes windows with the properties toolkits set and, once started,
// answers _NET_WM_PING from its own thread by sending the message back to the root with `answerMask`.
class FakeToolkit {
public:
    explicit FakeToolkit(uint32_t answerMask) : m_answerMask(answerMask)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_wmProtocols = Atom("WM_PROTOCOLS");
        m_netWmPing = Atom("_NET_WM_PING");
        m_deleteWindow = Atom("WM_DELETE_WINDOW");
        m_netWmPid = Atom("_NET_WM_PID");
        m_clientLeader = Atom("WM_CLIENT_LEADER");
        m_windowType = Atom("_NET_WM_WINDOW_TYPE");
        // The group's leader: a 1x1 window that is never shown.
        m_leader = Create(false);
        Set(m_leader, m_clientLeader, XCB_ATOM_WINDOW, {m_leader});
    }
    ~FakeToolkit()
    {
        m_stop = true;
        if (m_answering.joinable()) {
            m_answering.join();
        }
        xcb_disconnect(m_connection);
    }
    FakeToolkit(const FakeToolkit&) = delete;
    FakeToolkit& operator=(const FakeToolkit&) = delete;

    bool Connected() const { return !xcb_connection_has_error(m_connection); }

    xcb_window_t Make(const WindowCase& c, uint32_t pid)
    {
        const xcb_window_t window = Create(c.mapped, c.overrideRedirect);
        if (c.ownPid) {
            Set(window, m_netWmPid, XCB_ATOM_CARDINAL, {pid});
        } else {
            Set(window, m_netWmPid, XCB_ATOM_CARDINAL, {pid + 1});
        }
        Set(window, m_wmProtocols, XCB_ATOM_ATOM,
            c.listsPing ? std::vector<uint32_t>{m_deleteWindow, m_netWmPing} : std::vector<uint32_t>{m_deleteWindow});
        if (!c.types.empty()) {
            std::vector<uint32_t> types;
            for (const char* type : c.types) {
                types.push_back(Atom(type));
            }
            Set(window, m_windowType, XCB_ATOM_ATOM, types);
        }
        xcb_window_t groupLeader = m_leader;
        std::optional<xcb_window_t> owner;
        switch (c.owner) {
        case Owner::NotTransient: break;
        case Owner::NoneWindow: owner = XCB_WINDOW_NONE; break;
        case Owner::Root: owner = m_screen->root; break;
        case Owner::HiddenLeader: owner = m_leader; break;
        case Owner::ShownLeader: groupLeader = Shown(); owner = groupLeader; break;
        case Owner::ShownWindow: owner = Shown(); break;
        case Owner::HiddenWindow: owner = Create(false); break;
        }
        // WM_HINTS: input, and the window group.
        constexpr uint32_t kInputHint = 1u << 0;
        constexpr uint32_t kWindowGroupHint = 1u << 6;
        Set(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
            {kInputHint | kWindowGroupHint, 1, 0, 0, 0, 0, 0, 0, groupLeader});
        if (c.clientLeader) {
            Set(window, m_clientLeader, XCB_ATOM_WINDOW, {groupLeader});
        }
        if (owner) {
            Set(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, {*owner});
        }
        Sync();
        return window;
    }

    // `late`: each ping is answered only when the next one comes, so every answer arrives while the next
    // question is out (a program whose event loop runs, but always a question behind).
    void StartAnswering(bool late = false)
    {
        m_answering = std::thread([this, late] { Answer(late); });
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_window_t Create(bool mapped, bool overrideRedirect = false)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0, mapped ? 100 : 1,
                          mapped ? 80 : 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        if (mapped) {
            xcb_map_window(m_connection, window);
        }
        return window;
    }

    // A shown window of the program that takes no part in the question itself.
    xcb_window_t Shown() { return Create(true); }

    void Set(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::vector<uint32_t>& values)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                            static_cast<uint32_t>(values.size()), values.data());
    }

    // Everything asked so far has been done by the server.
    void Sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    void Answer(bool late)
    {
        std::optional<xcb_client_message_event_t> pending;
        while (!m_stop && Connected()) {
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == m_wmProtocols &&
                    message->data.data32[0] == m_netWmPing && message->window != m_screen->root) {
                    std::optional<xcb_client_message_event_t> reply = *message;
                    if (late) {
                        std::swap(reply, pending);
                    }
                    if (reply) {
                        reply->response_type = XCB_CLIENT_MESSAGE;
                        reply->window = m_screen->root;
                        xcb_send_event(m_connection, 0, m_screen->root, m_answerMask,
                                       reinterpret_cast<const char*>(&*reply));
                        xcb_flush(m_connection);
                    }
                }
                std::free(event);
            }
        }
    }

    uint32_t m_answerMask;
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_wmProtocols = 0;
    xcb_atom_t m_netWmPing = 0;
    xcb_atom_t m_deleteWindow = 0;
    xcb_atom_t m_netWmPid = 0;
    xcb_atom_t m_clientLeader = 0;
    xcb_atom_t m_windowType = 0;
    xcb_window_t m_leader = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_answering;
};

// A monitor of the client as Qt shows it: a window without a parent, transient for its group's hidden leader.
const WindowCase kQtMonitor{"Qt's monitor", Owner::HiddenLeader, true, true, false, true, {}, true};

// How Qt's xcb platform sends its answer, and how others (GTK, the watchdog's probe program) do.
constexpr uint32_t kQtAnswerMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
constexpr uint32_t kOtherAnswerMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;

class X11LivenessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.Start()) {
            ZEM_REQUIRE_PROGRAM(xvfbProgram, "Xvfb");
            FAIL() << "Xvfb did not start";
        }
        display = std::make_unique<zemtest::ScopedEnv>("DISPLAY", xvfb.Display());
        liveness = OpenX11Liveness();
        ASSERT_NE(liveness, nullptr);
    }

    zemtest::XvfbServer xvfb;
    std::unique_ptr<zemtest::ScopedEnv> display;
    std::unique_ptr<ILivenessProbe> liveness;
    const uint32_t pid = 4242;
};

TEST_F(X11LivenessTest, TheProgramsShownUnownedWindowsThatTakePartAreAskedTopFirst)
{
    const WindowCase cases[] = {
        {"not transient", Owner::NotTransient, true, true, false, true, {}, true},
        {"transient for its group's hidden leader (Qt)", Owner::HiddenLeader, true, true, false, true,
         {}, true},
        {"transient for its group's hidden leader named only in WM_HINTS", Owner::HiddenLeader, true, true, false,
         true, {}, true, false},
        {"transient for None", Owner::NoneWindow, true, true, false, true, {}, true},
        {"transient for the root", Owner::Root, true, true, false, true, {}, true},
        {"Qt's frameless dialog types", Owner::HiddenLeader, true, true, false, true,
         {"_NET_WM_WINDOW_TYPE_DIALOG", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"}, true},
        {"dialog over its shown group leader", Owner::ShownLeader, true, true, false, true, {}, false},
        {"dialog over another shown window", Owner::ShownWindow, true, true, false, true, {}, false},
        {"transient for a hidden window that leads no group", Owner::HiddenWindow, true, true, false, true,
         {}, false},
        {"another process's", Owner::NotTransient, false, true, false, true, {}, false},
        {"not shown", Owner::HiddenLeader, true, false, false, true, {}, false},
        {"override-redirect", Owner::NotTransient, true, true, true, true, {}, false},
        {"does not list _NET_WM_PING", Owner::HiddenLeader, true, true, false, false, {}, false},
        {"a tool window", Owner::NotTransient, true, true, false, true, {"_NET_WM_WINDOW_TYPE_UTILITY"}, false},
    };
    FakeToolkit program(kQtAnswerMask);
    ASSERT_TRUE(program.Connected());
    std::vector<uint32_t> expected;
    for (const WindowCase& c : cases) {
        const xcb_window_t window = program.Make(c, pid);
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> found = liveness->GetAppWindowsOfProcess(pid);
        // Each new window is on top of the others.
        EXPECT_EQ(!found.empty() && found.front() == window, c.asked);
        if (c.asked) {
            expected.insert(expected.begin(), window);
        }
    }
    EXPECT_EQ(liveness->GetAppWindowsOfProcess(pid), expected);
}

TEST_F(X11LivenessTest, AnswersAreReceivedAsQtAndOtherToolkitsSendThem)
{
    const struct {
        const char* name;
        uint32_t answerMask;
    } toolkits[] = {{"Qt", kQtAnswerMask}, {"others", kOtherAnswerMask}};
    for (const auto& toolkit : toolkits) {
        SCOPED_TRACE(toolkit.name);
        FakeToolkit program(toolkit.answerMask);
        ASSERT_TRUE(program.Connected());
        const xcb_window_t window = program.Make(kQtMonitor, pid);
        program.StartAnswering();
        // Asked on every pass: the answer comes each time.
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_TRUE(liveness->Ask(window, 2000)) << pass;
        }
    }
}

// An answer counts only for the question it carries the cookie of: a program whose answers always come a question
// late is as hung as one that does not answer.
TEST_F(X11LivenessTest, AnAnswerToAnEarlierQuestionDoesNotAnswerTheNextOne)
{
    FakeToolkit program(kQtAnswerMask);
    ASSERT_TRUE(program.Connected());
    const xcb_window_t window = program.Make(kQtMonitor, pid);
    program.StartAnswering(true);
    for (int pass = 0; pass < 4; ++pass) {
        EXPECT_FALSE(liveness->Ask(window, 500)) << pass;
    }
}

TEST_F(X11LivenessTest, AProgramThatDoesNotAnswerIsNotTakenForAnswering)
{
    FakeToolkit program(kQtAnswerMask);  // never started: its event loop does not run
    ASSERT_TRUE(program.Connected());
    const xcb_window_t window = program.Make(kQtMonitor, pid);
    EXPECT_FALSE(liveness->Ask(window, 300));
    EXPECT_TRUE(liveness->WindowExists(window));
}

}  // namespace
