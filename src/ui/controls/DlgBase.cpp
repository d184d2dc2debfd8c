#include "ui/controls/DlgBase.h"

#include "ui/controls/DrawHelpers.h"
#include "ui/windows/Monitors.h"
#include "ui/windows/WMManager.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace {

std::string Padded(const std::string& text)
{
    return "  " + text + "  ";
}

}  // namespace

CDlgBase::CDlgBase(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_frontWindow(parent == nullptr ? QApplication::activeWindow() : nullptr)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_captionFont.Set(0, 13, 900, 0xFFFFFF, "굴림", DT_CENTER);
    m_buttonFont.Set(0, 12, 400, 0xCCCCCC, "굴림", DT_CENTER);
    m_labelFont.Set(0, 12, 400, 0xFFFFFF, "굴림", DT_CENTER);
    m_textFont.Set(0, 14, 400, 0xCCCCCC, "굴림", DT_CENTER);
    connect(&m_titleBar, &CTitleBar::command, this, &CDlgBase::OnCommand);
}

CDlgBase::~CDlgBase()
{
    // The dialog's registrations go with its window.
    CWMManagerEx::GetInstance()->Unregister(this);
}

bool CDlgBase::OnInitDialog()
{
    if (m_resizable) {
        m_sizer = std::make_unique<CSystemSizer>(this, kSizingBand, [this] { return m_resizable; });
        m_sizer->Watch(&m_titleBar);
        setMinimumSize(m_minTrackSize);
    }
    m_titleBar.SetLoadIcon(true);
    QWidget* target = m_titleBarInfo.messageTarget != nullptr ? m_titleBarInfo.messageTarget : this;
    m_titleBarMade = m_titleBar.Create(m_titleBarInfo, target, m_titleBarInfo.barId);
    if (m_titleBarMade) {
        m_titleBar.setGeometry(GetTitleBarRect());
    }
    return m_titleBarMade;
}

void CDlgBase::OnOK()
{
    QDialog::accept();
}

void CDlgBase::OnCancel()
{
    QDialog::reject();
}

void CDlgBase::OnCloseRequest()
{
    OnCancel();
}

void CDlgBase::OnCommand(int id, int code)
{
    if (id == CTitleBar::kClose && code == CIButton::kCodeReleased) {
        OnCloseRequest();
    }
}

void CDlgBase::DrawContent(QPainter&)
{
}

void CDlgBase::DrawTitledPanel(QPainter& painter, QRect& rect, const std::string& title, ColorRef fill)
{
    PatFillRect(painter, m_accentColour, rect);
    rect.adjust(3, 3, -3, -3);
    PatFillRect(painter, fill, rect);
    rect.setTop(rect.top() + 3);
    DrawTextWithFont(painter, rect, m_labelFont, Padded(title), DT_CENTER);
}

void CDlgBase::DrawGroupLabel(QPainter& painter, QRect& rect, const std::string& label)
{
    painter.save();
    painter.setPen(QPen(ColorFromRef(m_accentColour), 1));
    painter.drawLine(rect.topLeft(), QPoint(rect.left(), rect.top() + rect.height()));
    painter.restore();
    rect.setLeft(rect.left() + 5);
    rect.setTop(rect.top() - 2);
    DrawTextWithFont(painter, rect, m_labelFont, Padded(label), DT_LEFT);
}

void CDlgBase::DrawBand(QPainter& painter, QRect& rect, const std::string& text, ColorRef fill)
{
    rect.setLeft(rect.left() + 5);
    rect.setTop(rect.top() - 2);
    rect.adjust(3, 3, -3, -3);
    PatFillRect(painter, fill, rect);
    DrawTextWithFont(painter, rect, m_textFont, Padded(text), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CDlgBase::DrawBandText(QPainter& painter, QRect& rect, const std::string& text)
{
    rect.setLeft(rect.left() + 5);
    rect.setTop(rect.top() - 2);
    DrawTextWithFont(painter, rect, m_textFont, Padded(text), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CDlgBase::DrawBitmap(QPainter& painter, const QRect& rect, int resourceId)
{
    ui_util::CBitmapDC bitmap(resourceId);
    bitmap.Stretch(painter, rect);
}

QRect CDlgBase::GetMonitorRect() const
{
    const CMonitor monitor = CMonitor::FromWindow(this);
    return monitor.IsValid() ? monitor.GetScreenRect() : QRect(0, 0, 1920, 1080);
}

QRect CDlgBase::GetPlacementRect() const
{
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : m_frontWindow.data();
    if (owner != nullptr && owner != this && owner->isVisible()) {
        return owner->frameGeometry();
    }
    return GetMonitorRect();
}

QRect CDlgBase::KeptOnScreen(const QRect& rect) const
{
    const CMonitor monitor = CMonitor::FromRect(rect, this);
    if (!monitor.IsValid()) {
        return rect;
    }
    const QRect area = monitor.GetWorkRect();
    QRect kept = rect;
    kept.moveLeft(std::max(area.left(), std::min(kept.left(), area.left() + area.width() - kept.width())));
    kept.moveTop(std::max(area.top(), std::min(kept.top(), area.top() + area.height() - kept.height())));
    return kept;
}

QRect CDlgBase::GetInitialRect() const
{
    const QRect around = GetPlacementRect();
    const int right = around.left() + around.width();
    const int bottom = around.top() + around.height();
    const int left = (around.left() + right) / 2 - m_minTrackSize.width() / 2;
    const int top = (around.top() + bottom) / 2 - m_minTrackSize.height() / 2;
    return KeptOnScreen(QRect(left, top, m_minTrackSize.width(), m_minTrackSize.height()));
}

QRect CDlgBase::GetTitleBarRect() const
{
    const QRect inside = rect().adjusted(m_frameWidth, m_frameWidth, -m_frameWidth, -m_frameWidth);
    return QRect(inside.topLeft(), QSize(inside.width(), m_titleBar.GetBarHeight()));
}

int CDlgBase::HitTest(const QPoint& screenPoint) const
{
    if (!m_resizable || isMaximized()) {
        return HTNOWHERE;
    }
    return HitTestSizingBand(QRect(mapToGlobal(QPoint(0, 0)), size()), screenPoint, kSizingBand);
}

void CDlgBase::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
        // The dialog takes its place over its opener first (the base's show), then fits the screen there.
        QDialog::showEvent(event);
        FitToScreen();
        // Dialogs that take their place once shown are fitted then.
        QTimer::singleShot(0, this, [this] { FitToScreen(); });
        return;
    }
    QDialog::showEvent(event);
}

void CDlgBase::FitToScreen()
{
    const CMonitor monitor = CMonitor::FromRect(geometry(), this);
    const QRect area = monitor.IsValid() ? monitor.GetWorkRect() : QRect();
    if (area.isEmpty() || height() <= area.height()) {
        return;
    }
    // Taller than its screen (a screen of few logical pixels): as high as the screen, on it, and what its layout
    // places below the bottom is scrolled to.
    const QSize fitted(width(), area.height());
    setMinimumSize(minimumSize().boundedTo(fitted));
    if (!m_scroller) {
        m_scroller = std::make_unique<CContentScroller>(*this, std::vector<QWidget*>{&m_titleBar});
    }
    setGeometry(KeptOnScreen(QRect(geometry().topLeft(), fitted)));
    ApplyScroller();
}

void CDlgBase::ApplyScroller()
{
    if (!m_scroller) {
        return;
    }
    // After the dialog's own layout of this change.
    QTimer::singleShot(0, this, [this] {
        if (m_scroller) {
            m_scroller->Apply(m_frameWidth + 4);
        }
    });
}

int CDlgBase::ScrollOffset() const
{
    return m_scroller ? m_scroller->Offset() : 0;
}

void CDlgBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    PatFillRect(painter, m_frameColour, client);
    PatFillRect(painter, m_backgroundColour,
                client.adjusted(m_frameWidth, m_frameWidth, -m_frameWidth, -m_frameWidth));
    // What the dialog draws moves with its scrolled children.
    painter.translate(0, -ScrollOffset());
    DrawContent(painter);
}

void CDlgBase::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_titleBarMade) {
        m_titleBar.setGeometry(GetTitleBarRect());
    }
    ApplyScroller();
}

void CDlgBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        OnCloseRequest();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgBase::closeEvent(QCloseEvent* event)
{
    // The window system's close (its close control, or Alt+F4 taken by the window manager).
    event->ignore();
    if (isVisible()) {
        OnCloseRequest();
    }
}
