#pragma once
// The window of a login nobody is there to type (a start the program ordered itself) while the management
// server, or the configuration database it names, does not answer. It says which and counts down to the next
// try; each try runs off the user-interface thread (the window keeps painting and counting meanwhile), and the
// pause doubles from try to try up to the longest. It ends once a try got an answer, accepted or refused. "Log
// in" ends it for the login dialog, Cancel (and the caption's close button, Alt+F4) for the end of the start;
// pressed while a try runs, they take effect when the try returns, unless the peer answered it.

#include "app/DlgBaseForZem.h"
#include "app/StartupUi.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CDlgLoginWaiting : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kLoginButton = 35611;
    static constexpr int kCancelButton = 35612;
    // Language texts: the caption is the product name.
    static constexpr int kNoAnswerText = 535;   // the management server does not answer
    static constexpr int kDatabaseNoAnswerText = 540;  // the configuration database does not answer
    static constexpr int kNextTryText = 536;    // the next try in %d s
    static constexpr int kTryingText = 537;     // a try runs
    static constexpr int kLoginText = 538;      // the button that offers the login dialog
    static constexpr int kCancelText = 44;
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 130;
    // How often the countdown is looked at.
    static constexpr int kTickMs = 200;

    CDlgLoginWaiting(std::function<bool()> tryAgain, const LoginRetryPlan& plan);
    ~CDlgLoginWaiting() override;

    // Runs the window modally until it ends.
    LoginWaitEnd Run();

    // While it runs (tests): the two lines shown, the tries made and the pause before the next one.
    std::vector<std::string> Lines() const { return {m_firstLine, m_secondLine}; }
    int GetTries() const { return m_tries; }
    std::chrono::milliseconds GetPause() const { return m_pause; }
    bool IsTrying() const { return m_trying; }
    CIButton& LoginButton() { return m_loginButton; }
    CIButton& CancelButton() { return m_cancelButton; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void DrawContent(QPainter& painter) override;

private:
    void OnTick();
    void TryNow();
    void OnButton(int id, int code);
    // Ends the window now, or once the try that runs has returned.
    void EndWith(LoginWaitEnd end);
    void ShowCountdown();

    std::function<bool()> m_tryAgain;
    LoginRetryPlan m_plan;
    std::chrono::milliseconds m_pause;
    std::chrono::steady_clock::time_point m_nextTry;
    QTimer m_timer;
    CIButton m_loginButton;
    CIButton m_cancelButton;
    std::string m_firstLine;
    std::string m_secondLine;
    bool m_trying = false;
    bool m_ended = false;
    int m_tries = 0;
    std::optional<LoginWaitEnd> m_asked;
    LoginWaitEnd m_end = LoginWaitEnd::Cancelled;
};
