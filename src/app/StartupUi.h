#pragma once
// What the start-up shows the operator: the client's message box, the login dialog, the request to register this
// computer for a user, and the loading window of the configuration load. The program's windows implement it; tests
// put in one that records and answers.

#include <cstdint>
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
};

// The program's own windows.
std::unique_ptr<IStartupUi> MakeStartupUi();
