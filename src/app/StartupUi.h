#pragma once
// What the start-up shows the operator: the client's message box, the login dialog, the request to register this
// computer for a user, and the loading window of the configuration load. The program's windows implement it; tests
// put in one that records and answers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IGlobalLoadView;

// The login dialog's fields: filled before it runs, read back after OK.
struct LoginDialogValues {
    std::string serverAddress;
    uint16_t serverPort = 80;
    std::string loginID;
    std::string password;
    bool showAddress = false;
    bool showPort = false;
    bool lockLoginID = false;
};

// Whom a start the program ordered itself waits for: the management server, or the configuration database it
// names.
enum class WaitedPeer { ManagementServer, Database };

// How an unattended login waits for a peer that does not answer: the pause before the next try, doubling from try
// to try up to the longest, and whom it waits for.
struct LoginRetryPlan {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{30000};
    WaitedPeer peer = WaitedPeer::ManagementServer;
};

// How the wait for the management server ended: it answered the login (accepted or refused), or the operator
// asked for the login dialog, or cancelled the start.
enum class LoginWaitEnd { Answered, LoginByHand, Cancelled };

class IStartupUi {
public:
    // Message box styles (the buttons offered) and answers.
    static constexpr int kStyleOk = 0;
    static constexpr int kStyleYesNo = 4;
    static constexpr int kAnswerOk = 1;
    static constexpr int kAnswerYes = 6;
    static constexpr int kAnswerNo = 7;

    virtual ~IStartupUi() = default;
    // The client's message box, captioned with the product name; the answer pressed.
    virtual int ShowMessage(const std::string& text, int style) = 0;
    // The login dialog; false when the operator cancelled.
    virtual bool RunLoginDialog(LoginDialogValues& values) = 0;
    // The request to register this computer's network adapter for the user.
    virtual void RunMacRegistration(const std::string& address, uint16_t port, const std::string& loginID,
                                    const std::string& password) = 0;
    // The view the configuration load reports to (called on the loading thread); none runs it without a window.
    virtual IGlobalLoadView* GetLoadView() = 0;
    // The waiting window of a login nobody is there to type (a start the program ordered itself) while the
    // management server, or the database it names (the plan's peer), does not answer: it says so and counts down
    // to the next try. Each try runs `tryAgain` off the user-interface thread; it returns true once the peer
    // answered. The window stays until then, or until the operator asks for the login dialog or cancels. One that
    // cannot wait offers the dialog.
    virtual LoginWaitEnd WaitForManagementServer(const std::function<bool()>& /*tryAgain*/,
                                                 const LoginRetryPlan& /*plan*/)
    {
        return LoginWaitEnd::LoginByHand;
    }
    // The start waits on the management server (true: a login, the database list, the user's row, the
    // configuration load or the client's registration and services have begun; false: they have ended), nothing
    // else being shown meanwhile: unless the answer comes at once, the operator is shown that the start is logging
    // in. One that shows nothing ignores it.
    virtual void ShowServerWait(bool /*waiting*/) {}
};

// How long the program's windows leave a wait on the management server unshown: an answer within it shows nothing.
constexpr int kServerWaitShownAfterMs = 300;

// The program's own windows.
std::unique_ptr<IStartupUi> MakeStartupUi();
