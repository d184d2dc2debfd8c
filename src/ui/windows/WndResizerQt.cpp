// The resizer on a Qt window: the window's events drive it, its child widgets are the controls, and the
// visual panels paint over the window.
#include "ui/windows/WndResizer.h"

#include "ui/controls/ImageButton.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

class CQtResizerWindow : public QObject, public IResizerWindow {
public:
    CQtResizerWindow(CWndResizer& resizer, QWidget* window) : m_resizer(resizer), m_window(window)
    {
        m_area = qobject_cast<QAbstractScrollArea*>(window);
        m_client = m_area != nullptr ? m_area->viewport() : window;
        m_client->installEventFilter(this);
        m_client->setMouseTracking(true);
        if (m_area != nullptr) {
            for (QScrollBar* bar : {m_area->horizontalScrollBar(), m_area->verticalScrollBar()}) {
                connect(bar, &QScrollBar::valueChanged, this, [this] { m_resizer.LayoutNow(); });
            }
        }
        // The window going away detaches the resizer.
        connect(window, &QObject::destroyed, this, [this] { m_resizer.Detach(); });
    }

    ~CQtResizerWindow() override
    {
        if (m_client) {
            m_client->removeEventFilter(this);
        }
    }

    RECT GetClientRect() const override
    {
        return m_client ? RECT{0, 0, m_client->width(), m_client->height()} : RECT{};
    }

    ScrollInfo GetScroll(bool vertical) const override
    {
        ScrollInfo info;
        if (m_area == nullptr) {
            return info;
        }
        const QScrollBar* bar = vertical ? m_area->verticalScrollBar() : m_area->horizontalScrollBar();
        const Qt::ScrollBarPolicy policy =
            vertical ? m_area->verticalScrollBarPolicy() : m_area->horizontalScrollBarPolicy();
        if (policy == Qt::ScrollBarAlwaysOff) {
            return info;
        }
        info.present = true;
        info.maximum = bar->maximum() + bar->pageStep();
        info.position = bar->value();
        return info;
    }

    bool MoveControl(int id, const RECT& rect, bool repaint) override
    {
        QWidget* control = Control(id);
        if (control == nullptr) {
            return false;
        }
        control->setGeometry(ToQRect(rect));
        if (repaint) {
            control->update();
        }
        return true;
    }

    void Invalidate(const RECT& rect) override
    {
        if (m_client && !rect.IsEmpty()) {
            m_client->update(ToQRect(rect));
        }
    }

    bool IsWindowUnder(POINT point) const override
    {
        if (!m_client) {
            return false;
        }
        const QPoint global = m_client->mapToGlobal(QPoint(point.x, point.y));
        QWidget* under = QApplication::widgetAt(global);
        // Without a window system answer (no top-level under the point), the point's own test decides.
        return under == m_client || (under == nullptr && m_client->rect().contains(QPoint(point.x, point.y)));
    }

    void SetCapture(bool capture) override
    {
        if (!m_client) {
            return;
        }
        if (capture && QWidget::mouseGrabber() == nullptr) {
            m_client->grabMouse();
        } else if (!capture && QWidget::mouseGrabber() == m_client) {
            m_client->releaseMouse();
        }
    }

    void SetSizingCursor(int orientation) override
    {
        if (m_client) {
            m_hadCursor = m_client->testAttribute(Qt::WA_SetCursor);
            m_savedCursor = m_client->cursor();
            m_client->setCursor(orientation == 1 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }

    void RestoreCursor() override
    {
        if (!m_client) {
            return;
        }
        if (m_hadCursor) {
            m_client->setCursor(m_savedCursor);
        } else {
            m_client->unsetCursor();
        }
    }

    void SetSizeLimits(SIZE minimum, SIZE maximum) override
    {
        if (m_area != nullptr || !m_window) {
            return;  // a scrolling window shows the rest of its extent by scrolling
        }
        const QSize low(minimum.cx, minimum.cy);
        const QSize high(std::min(maximum.cx, QWIDGETSIZE_MAX), std::min(maximum.cy, QWIDGETSIZE_MAX));
        if (m_window->minimumSize() != low) {
            m_window->setMinimumSize(low);
        }
        if (m_window->maximumSize() != high) {
            m_window->setMaximumSize(high);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_client) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Resize:
            m_resizer.LayoutNow();
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_resizer.OnLButtonDown(PointOf(mouse));
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_resizer.OnMouseMove((mouse->buttons() & Qt::LeftButton) != 0, PointOf(mouse));
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_resizer.OnLButtonUp(PointOf(mouse));
            }
            break;
        }
        case QEvent::Paint: {
            // The window paints itself first; the visual panels paint over it.
            static_cast<QObject*>(m_client)->event(event);
            QPainter painter(m_client);
            for (CWndResizer::CPanel* panel : m_resizer.AllPanels()) {
                if (auto* visual = dynamic_cast<CWndResizer::CVisualPanel*>(panel)) {
                    visual->Draw(painter);
                }
            }
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    static POINT PointOf(const QMouseEvent* mouse)
    {
        const QPoint p = mouse->position().toPoint();
        return POINT{p.x(), p.y()};
    }

    QWidget* Control(int id) const
    {
        if (!m_client) {
            return nullptr;
        }
        for (QWidget* child : m_client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QVariant property = child->property("controlId");
            if (property.isValid() ? property.toInt() == id : false) {
                return child;
            }
            if (auto* button = qobject_cast<CIButton*>(child); button != nullptr && button->GetControlId() == id) {
                return child;
            }
        }
        return nullptr;
    }

    CWndResizer& m_resizer;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_client;
    QAbstractScrollArea* m_area = nullptr;
    QCursor m_savedCursor;
    bool m_hadCursor = false;
};

}  // namespace

bool CWndResizer::Hook(QWidget* window)
{
    if (window == nullptr || m_window != nullptr) {
        return false;
    }
    auto adapter = std::make_unique<CQtResizerWindow>(*this, window);
    if (!Attach(adapter.get())) {
        return false;
    }
    m_ownedWindow = std::move(adapter);
    return true;
}

void CWndResizer::CVisualPanel::Draw(QPainter&) const {}

void CWndResizer::CGripperPanel::Draw(QPainter& painter) const
{
    QStyleOption option;
    option.rect = ToQRect(*this);
    option.state = QStyle::State_Enabled;
    QApplication::style()->drawControl(QStyle::CE_SizeGrip, &option, &painter);
}

void CWndResizer::CSplitterGripperPanel::Draw(QPainter& painter) const
{
    // White squares one pixel in, then shadow squares on them: a line of raised dots.
    for (const bool shadow : {false, true}) {
        const QColor colour = shadow ? QApplication::palette().color(QPalette::Dark) : QColor(Qt::white);
        for (const POINT& p : DotPositions(shadow)) {
            painter.fillRect(QRect(p.x, p.y, 2, 2), colour);
        }
    }
}
