#pragma once
// A stand-in for the start-up's windows: it records every message, answers the login dialog from a script
// (cancel once the script is used up) and records the load's progress.

#include "app/StartupUi.h"
#include "management/GlobalDBInfo.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace apptest {

struct RecordingUi : IStartupUi, IGlobalLoadView {
    struct Shared {
        std::mutex lock;
        std::vector<std::string> messages;
        std::vector<LoginDialogValues> dialogs;  // as each dialog was shown
        std::deque<LoginDialogValues> answers;   // what each dialog returns (OK); none left: Cancel
        // Runs as each dialog shows, given how many were shown before it (a test changes the peer between tries).
        std::function<void(size_t shownBefore)> onDialog;
        std::vector<std::string> progress;
        // Runs as each line of the load's progress is recorded, on the loading thread (a test changes the peer
        // while the load runs).
        std::function<void(const std::string& line)> onProgress;
        int yesNoAnswer = kAnswerNo;
        int registrations = 0;
        // The waits for a management server (or a database) that does not answer, and how each ends: the next
        // script, given the wait's try, runs it and says; with none left, as waitEnd says (the operator asks for
        // the login dialog unless told otherwise).
        int serverWaits = 0;
        std::vector<WaitedPeer> waitedPeers;  // whom each wait was for
        LoginWaitEnd waitEnd = LoginWaitEnd::LoginByHand;
        std::deque<std::function<LoginWaitEnd(const std::function<bool()>& tryAgain)>> waitScripts;
        // With the program's own windows: each wait runs in the program's waiting window, trying as it does.
        bool waitInWindow = false;
    };

    explicit RecordingUi(std::shared_ptr<Shared> shared) : state(std::move(shared)) {}
    // With the program's own windows for the load and the waits on the server (messages and dialogs still
    // recorded): a test sees what the operator sees while the start waits.
    RecordingUi(std::shared_ptr<Shared> shared, std::unique_ptr<IStartupUi> windows)
        : state(std::move(shared)), shown(std::move(windows))
    {
    }

    int ShowMessage(const std::string& text, int style) override
    {
        std::lock_guard guard(state->lock);
        state->messages.push_back(text);
        return style == kStyleYesNo ? state->yesNoAnswer : kAnswerOk;
    }
    bool RunLoginDialog(LoginDialogValues& values) override
    {
        std::function<void(size_t)> onDialog;
        size_t shownBefore = 0;
        {
            std::lock_guard guard(state->lock);
            onDialog = state->onDialog;
            shownBefore = state->dialogs.size();
        }
        if (onDialog) {
            onDialog(shownBefore);
        }
        std::lock_guard guard(state->lock);
        state->dialogs.push_back(values);
        if (state->answers.empty()) {
            return false;
        }
        const LoginDialogValues answer = state->answers.front();
        state->answers.pop_front();
        values.serverAddress = answer.serverAddress;
        values.serverPort = answer.serverPort;
        values.loginID = answer.loginID;
        values.password = answer.password;
        return true;
    }
    void RunMacRegistration(const std::string&, uint16_t, const std::string&, const std::string&) override
    {
        std::lock_guard guard(state->lock);
        ++state->registrations;
    }
    IGlobalLoadView* GetLoadView() override { return shown ? shown->GetLoadView() : this; }
    void ShowServerWait(bool waiting) override
    {
        if (shown) {
            shown->ShowServerWait(waiting);
        }
    }
    LoginWaitEnd WaitForManagementServer(const std::function<bool()>& tryAgain, const LoginRetryPlan& plan) override
    {
        std::function<LoginWaitEnd(const std::function<bool()>&)> script;
        {
            std::lock_guard guard(state->lock);
            ++state->serverWaits;
            state->waitedPeers.push_back(plan.peer);
            if (state->waitInWindow && shown) {
                script = [this, &plan](const std::function<bool()>& again) {
                    return shown->WaitForManagementServer(again, plan);
                };
            } else if (state->waitScripts.empty()) {
                return state->waitEnd;
            } else {
                script = std::move(state->waitScripts.front());
                state->waitScripts.pop_front();
            }
        }
        return script(tryAgain);
    }

    LoadStepFollower ShowProgress(const std::vector<std::string>& steps) override
    {
        Progress("progress " + std::to_string(steps.size()));
        return {&RecordStep, this};
    }
    static void RecordStep(const PublishedMessage& message)
    {
        static_cast<RecordingUi*>(message.context)->Progress("step " + message.topic);
    }
    void CloseProgress() override { Progress("close"); }
    void ShowMessage(const std::string&, const std::string& text) override { ShowMessage(text, kStyleOk); }
    void ShowNotice(const std::string& text) override { Progress("notice " + text); }

    void Progress(const std::string& text)
    {
        std::function<void(const std::string&)> onProgress;
        {
            std::lock_guard guard(state->lock);
            state->progress.push_back(text);
            onProgress = state->onProgress;
        }
        if (onProgress) {
            onProgress(text);
        }
    }

    std::shared_ptr<Shared> state;
    std::unique_ptr<IStartupUi> shown;
};

}  // namespace apptest
