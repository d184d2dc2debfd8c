#include "app/DlgLoginWaiting.h"

#include "app/ClientSkin.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"
#include "ui/windows/UiThreadRunner.h"

#include <algorithm>

CDlgLoginWaiting::CDlgLoginWaiting(std::function<bool()> tryAgain, const LoginRetryPlan& plan)
    : CDlgBaseForZem(nullptr), m_tryAgain(std::move(tryAgain)), m_plan(plan), m_pause(plan.first),
      m_nextTry(std::chrono::steady_clock::now() + plan.first)
{
    SetColours(0x505050, 0x000000);
    resize(kWidth, kHeight);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CDlgLoginWaiting::OnTick);
    connect(&m_loginButton, &CIButton::command, this, &CDlgLoginWaiting::OnButton);
    connect(&m_cancelButton, &CIButton::command, this, &CDlgLoginWaiting::OnButton);
}

CDlgLoginWaiting::~CDlgLoginWaiting()
{
    m_timer.stop();
}

LoginWaitEnd CDlgLoginWaiting::Run()
{
    m_nextTry = std::chrono::steady_clock::now() + m_pause;
    m_timer.start();
    exec();
    return m_end;
}

bool CDlgLoginWaiting::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    const std::string title = GetProductName();
    m_titleBar.SetTitle(title);
    setWindowTitle(QString::fromStdString(title));
    m_firstLine = LangText(m_plan.peer == WaitedPeer::Database ? kDatabaseNoAnswerText : kNoAnswerText);

    if (!AddInputButton(m_loginButton, kLoginButton, LangText(kLoginText), 260) ||
        !AddInputButton(m_cancelButton, kCancelButton, LangText(kCancelText), 340)) {
        return false;
    }
    ShowCountdown();
    return true;
}

void CDlgLoginWaiting::ShowCountdown()
{
    const auto left = std::chrono::ceil<std::chrono::seconds>(m_nextTry - std::chrono::steady_clock::now());
    m_secondLine = FormatCount(LangText(kNextTryText), static_cast<int>(std::max<int64_t>(left.count(), 0)));
    update();
}

void CDlgLoginWaiting::OnTick()
{
    if (m_ended || m_trying) {
        return;
    }
    if (std::chrono::steady_clock::now() >= m_nextTry) {
        TryNow();
        return;
    }
    ShowCountdown();
}

void CDlgLoginWaiting::TryNow()
{
    m_timer.stop();
    m_trying = true;
    m_secondLine = LangText(kTryingText);
    update();
    // The window goes on painting and taking the operator's buttons while the server is asked.
    const bool answered = RunOffUiThreadFor<bool>(m_tryAgain);
    m_trying = false;
    ++m_tries;
    if (answered) {
        m_asked.reset();
        EndWith(LoginWaitEnd::Answered);
        return;
    }
    if (m_asked) {
        EndWith(*m_asked);
        return;
    }
    if (m_ended) {
        return;  // the window was closed while the try ran (the program ends)
    }
    m_pause = std::min(m_pause * 2, m_plan.longest);
    m_nextTry = std::chrono::steady_clock::now() + m_pause;
    ShowCountdown();
    m_timer.start();
}

void CDlgLoginWaiting::EndWith(LoginWaitEnd end)
{
    if (m_ended) {
        return;
    }
    if (m_trying) {
        m_asked = end;
        return;
    }
    m_ended = true;
    m_end = end;
    m_timer.stop();
    if (end == LoginWaitEnd::Cancelled) {
        CDlgBaseForZem::OnCancel();
    } else {
        CDlgBaseForZem::OnOK();
    }
}

void CDlgLoginWaiting::OnOK()
{
    // Enter asks for the dialog, as the focused "Log in" button does.
    EndWith(LoginWaitEnd::LoginByHand);
}

void CDlgLoginWaiting::OnCancel()
{
    EndWith(LoginWaitEnd::Cancelled);
}

void CDlgLoginWaiting::OnButton(int id, int code)
{
    if (code != CIButton::kCodeReleased) {
        return;
    }
    if (id == kLoginButton) {
        EndWith(LoginWaitEnd::LoginByHand);
    } else if (id == kCancelButton) {
        EndWith(LoginWaitEnd::Cancelled);
    }
}

void CDlgLoginWaiting::DrawContent(QPainter& painter)
{
    const QRect client = rect();
    const int top = GetTitleBarRect().bottom() + 12;
    const int buttonsTop = m_loginButton.isVisible() ? m_loginButton.y() : client.bottom() - 30;
    const int lineHeight = std::max(20, (buttonsTop - 6 - top) / 2);
    const std::string lines[] = {m_firstLine, m_secondLine};
    for (int i = 0; i < 2; ++i) {
        const QRect band(QPoint(client.left() + 15, top + i * lineHeight),
                         QPoint(client.right() - 15, top + (i + 1) * lineHeight - 1));
        DrawTextWithFont(painter, band, m_textFont, lines[i], DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}
