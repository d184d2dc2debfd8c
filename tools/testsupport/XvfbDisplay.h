#pragma once
// An Xvfb X server of a test's own, on a display number the server picks itself (no race with other
// tests starting servers at the same time).

#include <string>
#include <sys/types.h>

namespace zemtest {

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Starts Xvfb with one screen of width x height x 24 and waits until it accepts clients. On success
    // DISPLAY is set to it. False (with the reason in Error()) when Xvfb is missing or does not start.
    bool Start(int width = 1920, int height = 1080);
    void Stop();
    // ":N" once started.
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_name;
    std::string m_error;
};

}  // namespace zemtest
