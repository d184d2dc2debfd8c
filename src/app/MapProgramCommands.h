#pragma once
// The one way windows reach the map program ("GIS" in the executer registry): its commands run one at a time,
// in the order given, on the map program's worker, each after the registered map program was activated with
// waiting (started when it does not run yet, then brought to the front), so a command never goes to a program
// that is not listening yet. The main controller's camera selects and the search result page's routes go this
// way; without a registered map program a command is sent as it is.

#include "ui/windows/UiThreadRunner.h"

class CTovarinAppExecuter;

#include <atomic>
#include <functional>
#include <memory>

class CMapProgramCommands {
public:
    // Made on the user-interface thread by a window that commands the map program.
    CMapProgramCommands();
    // Stop.
    ~CMapProgramCommands();
    CMapProgramCommands(const CMapProgramCommands&) = delete;
    CMapProgramCommands& operator=(const CMapProgramCommands&) = delete;

    // Queues the command (its result goes to `done` on the user-interface thread while the window is there;
    // 0 when it was not sent). False once stopped.
    bool Send(std::function<int()> command, std::function<void(int)> done = nullptr);
    // Queues a call to the map program's executer that does not activate it first (a deactivation): it runs in
    // its order among such calls, never behind a command that waits for the program's start.
    bool Post(std::function<void()> call);
    // Starts the map program without waiting, on the worker its commands take after it (start-up, beside the
    // user-interface thread): a command given meanwhile waits for the program this start made.
    static bool StartProgram(const std::shared_ptr<CTovarinAppExecuter>& executer);
    // The window goes: its commands not sent yet are dropped, a wait for the program's start ends without
    // sending, no answer reaches the window; a command on its way to the running program is waited for.
    void Stop();

private:
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
    COffUiWork m_answers;
};
