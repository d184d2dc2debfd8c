#include "app/LoadResourceWnd.h"

#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "ui/controls/AnimateWindow.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"
#include "ui/windows/Monitors.h"
#include "ui/windows/UiThreadRunner.h"

#include <QPainter>
#include <QThread>

#include <chrono>
#include <thread>

CLoadResourceWnd::CLoadResourceWnd()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    InitClientSkin();
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_animation.setParent(this);
    m_animation.setInterval(kFrameIntervalMs);
    connect(&m_animation, &QTimer::timeout, this, &CLoadResourceWnd::NextFrame);
}

CLoadResourceWnd::~CLoadResourceWnd()
{
    m_animation.stop();
}

bool CLoadResourceWnd::Create(QWidget* owner)
{
    m_owner = owner;
    m_cancelAllowed = false;
    setWindowTitle(QString());
    return true;
}

void CLoadResourceWnd::AddStep(int id, const std::string& text)
{
    m_steps[id] = Step{text, false};
    m_height += kRowHeight;
}

bool CLoadResourceWnd::Show()
{
    if (m_steps.empty() || m_animation.isActive()) {
        return false;
    }
    m_frameIndex = 0;
    m_framesDrawn = 0;
    m_animation.start();

    QSize size(m_width, m_height);
    if (m_steps.size() < 2) {
        size = ui_util::CBitmapDC(clientskin::kLoadSingleFace).Size();
    }
    // The full rectangle of the monitor nearest to the owner (to this window without one).
    const CMonitor nearest = CMonitor::FromWindow(m_owner ? m_owner.data() : static_cast<QWidget*>(this));
    const QRect monitor = nearest.IsValid() ? nearest.GetScreenRect() : QRect(0, 0, 1920, 1080);
    const int right = monitor.left() + monitor.width();
    const int bottom = monitor.top() + monitor.height();
    setGeometry((monitor.left() + right) / 2 - size.width() / 2, (monitor.top() + bottom) / 2 - size.height() / 2,
                size.width(), size.height());
    show();
    return true;
}

void CLoadResourceWnd::SetStepDone(int id)
{
    m_calls.Run([this, id] { MarkDone(id); });
}

void CLoadResourceWnd::MarkDone(int id)
{
    m_steps[id].done = true;
    update();
}

void CLoadResourceWnd::OnLoadStep(const PublishedMessage& message)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepDelayMs));
    auto* window = static_cast<CLoadResourceWnd*>(message.context);
    for (int i = 0; i < CGlobalDBInfo::kLoadSteps; ++i) {
        if (message.topic == CGlobalDBInfo::GetLoadStepName(i)) {
            window->SetStepDone(i);
            return;
        }
    }
}

void CLoadResourceWnd::NextFrame()
{
    m_frameIndex = (m_frameIndex + 1) % clientskin::kLoadSpinnerFrames;
    ++m_framesDrawn;
    update();
}

void CLoadResourceWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter);
}

void CLoadResourceWnd::Draw(QPainter& painter)
{
    const QRect client = rect();
    PatFillRect(painter, 0x000000, client);
    DrawMonitorFrame(painter, client);
    const QRect content = client.adjusted(kContentInset, kContentInset, -kContentInset, -kContentInset);
    PatFillRect(painter, kBackground, content);

    const std::string face = GetClientFontFace();
    const int height = GetClientFontBaseSize();
    CFontSpec normal;
    normal.Set(0, height, 400, kTextColour, face, DT_LEFT);
    CFontSpec bold;
    bold.Set(0, height, 900, kTextColour, face, DT_LEFT);
    CFontSpec done;
    done.Set(0, height, 900, kDoneColour, face, DT_LEFT);

    const int right = content.left() + content.width();
    const int bottom = content.top() + content.height();
    const int middle = content.top() + content.height() / 2;
    if (m_steps.size() < 2) {
        ui_util::CBitmapDC(clientskin::kLoadSingleFace).Draw(painter, content.left(), content.top());
        if (!m_steps.empty()) {
            const QRect text(QPoint(content.left() + 34, middle), QPoint(right - 1, bottom - 1));
            DrawTextWithFont(painter, text, bold, m_steps.begin()->second.text, DT_CENTER);
        }
        const ui_util::CBitmapDC strip(clientskin::kLoadSpinnerSingle);
        strip.StripImage(m_frameIndex, clientskin::kLoadSpinnerFrames).Draw(painter, content.left() + 4, middle);
        return;
    }

    const ui_util::CBitmapDC spinner(clientskin::kLoadSpinner);
    const ui_util::CBitmapDC check(clientskin::kLoadCheck);
    bool spinnerShown = false;
    int row = 0;
    for (const auto& [id, step] : m_steps) {
        const int top = content.top() + kRowHeight * row++;
        const QRect text(QPoint(content.left() + 4, top), QPoint(right - 30 - 1, top + kRowHeight - 1));
        if (step.done) {
            DrawTextWithFont(painter, text, done, step.text, DT_VCENTER | DT_SINGLELINE);
            check.Draw(painter, right - 34, top);
            continue;
        }
        DrawTextWithFont(painter, text, normal, step.text, DT_VCENTER | DT_SINGLELINE);
        if (!spinnerShown) {
            spinner.StripImage(m_frameIndex, clientskin::kLoadSpinnerFrames).Draw(painter, right - 34, top);
            spinnerShown = true;
        }
    }
}

CLoadResourceView::CLoadResourceView(QWidget* owner) : m_owner(owner)
{
}

CLoadResourceView::~CLoadResourceView()
{
    m_calls.Stop();  // a load waiting for a call here goes on without it
}

LoadStepFollower CLoadResourceView::ShowProgress(const std::vector<std::string>& stepTexts)
{
    // The window is there before the load announces its first step.
    auto window = std::make_shared<CLoadResourceWnd*>(nullptr);
    const bool shown = m_calls.Send([this, stepTexts, window] {
        m_window = std::make_unique<CLoadResourceWnd>();
        m_window->Create(m_owner);
        for (size_t i = 0; i < stepTexts.size(); ++i) {
            m_window->AddStep(static_cast<int>(i), stepTexts[i]);
        }
        m_window->Show();
        *window = m_window.get();
    });
    if (!shown || *window == nullptr) {
        return {};
    }
    return {&CLoadResourceWnd::OnLoadStep, *window};
}

void CLoadResourceView::CloseProgress()
{
    m_calls.Run([this] { m_window.reset(); });
}

void CLoadResourceView::ShowMessage(const std::string& title, const std::string& text)
{
    // The operator answers on the user-interface thread; a view that goes away releases the load.
    m_calls.Send([this, title, text] { ShowClientMessageBox(title, text, 0, m_owner); });
}

void CLoadResourceView::ShowNotice(const std::string& text)
{
    m_calls.Run([this, text] { CAnimateWindow::ShowMessage(text, 0, m_owner); });
}

bool CLoadResourceView::RunLoad(QWidget* owner, const std::function<bool(IGlobalLoadView& view)>& load)
{
    CLoadResourceView view(owner);
    bool result = false;
    RunOffUiThread([&] { result = load ? load(view) : false; });
    // Calls the load posted last (closing the window) run before the view goes.
    view.m_calls.Drain();
    return result;
}
