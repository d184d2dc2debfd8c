#include "ui/controls/ContentScroller.h"

#include <QApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Steps of the wheel and the arrows, in pixels.
constexpr int kStep = 24;

}  // namespace

CContentScroller::CContentScroller(QWidget& host, std::vector<QWidget*> fixed)
    : QObject(&host), m_host(host), m_bar(Qt::Vertical, &host)
{
    for (QWidget* widget : fixed) {
        m_fixed.emplace_back(widget);
    }
    m_bar.hide();
    m_bar.setSingleStep(kStep);
    m_bar.setCursor(Qt::ArrowCursor);
    m_bar.setStyleSheet("QScrollBar:vertical { background: #333333; width: 12px; margin: 0; }"
                        "QScrollBar::handle:vertical { background: #8C8C8C; min-height: 24px; border-radius: 3px; margin: 1px; }"
                        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }");
    connect(&m_bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_applying) {
            MoveTo(value);
        }
    });
    m_host.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == nullptr || !m_bar.isVisible() || now == &m_bar || !m_host.isAncestorOf(now)) {
            return;
        }
        const QRect shown(now->mapTo(&m_host, QPoint(0, 0)), now->size());
        EnsureVisible(shown.translated(0, m_offset));
    });
}

CContentScroller::~CContentScroller() = default;

int CContentScroller::ScrolledTop() const
{
    int top = 0;
    for (const QPointer<QWidget>& widget : m_fixed) {
        if (widget && widget->isVisible()) {
            top = std::max(top, widget->geometry().bottom() + 1);
        }
    }
    return top;
}

std::map<QWidget*, QPoint> CContentScroller::PlacedChildren() const
{
    std::map<QWidget*, QPoint> placed;
    for (QObject* object : m_host.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child == &m_bar || child->isWindow() ||
            std::any_of(m_fixed.begin(), m_fixed.end(), [child](const QPointer<QWidget>& f) { return f == child; })) {
            continue;
        }
        const auto moved = m_moved.find(child);
        // Where the owner put it: back down by the offset where the scroller moved it, as it is where the owner did.
        placed[child] = moved != m_moved.end() && moved->second == child->pos() ? child->pos() + QPoint(0, m_offset)
                                                                                  : child->pos();
    }
    return placed;
}

void CContentScroller::Apply(int bottomMargin)
{
    const std::map<QWidget*, QPoint> placed = PlacedChildren();
    int bottom = 0;
    for (const auto& [child, at] : placed) {
        if (child->isVisibleTo(&m_host)) {
            bottom = std::max(bottom, at.y() + child->height());
        }
    }
    bottom += bottomMargin;
    const int top = ScrolledTop();
    const int shown = std::max(0, m_host.height() - top);
    const int range = std::max(0, bottom - m_host.height());
    m_applying = true;
    if (range > 0) {
        m_bar.setGeometry(m_host.width() - kBarWidth, top, kBarWidth, shown);
        m_bar.setRange(0, range);
        m_bar.setPageStep(std::max(kStep, shown - kStep));
        m_bar.show();
        m_bar.raise();
    } else {
        m_bar.hide();
        m_bar.setRange(0, 0);
    }
    m_applying = false;
    // The children from their places, moved by what the bar now says.
    m_offset = 0;
    m_moved.clear();
    for (const auto& [child, at] : placed) {
        m_moved[child] = at;
    }
    MoveTo(range > 0 ? m_bar.value() : 0);
}

void CContentScroller::MoveTo(int offset)
{
    const int delta = offset - m_offset;
    m_offset = offset;
    for (auto& [child, at] : m_moved) {
        if (delta != 0) {
            at -= QPoint(0, delta);
            child->move(at);
        } else if (child->pos() != at) {
            child->move(at);
        }
    }
    m_host.update();
}

void CContentScroller::EnsureVisible(const QRect& placed)
{
    if (!m_bar.isVisible()) {
        return;
    }
    const int top = ScrolledTop();
    const int visibleTop = m_offset + top;
    const int visibleBottom = m_offset + m_host.height();
    int value = m_offset;
    if (placed.bottom() + 1 > visibleBottom) {
        value = placed.bottom() + 1 - m_host.height();
    }
    if (placed.top() < visibleTop) {
        value = placed.top() - top;
    }
    m_bar.setValue(std::clamp(value, m_bar.minimum(), m_bar.maximum()));
}

bool CContentScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_host && event->type() == QEvent::Wheel && m_bar.isVisible()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int steps = wheel->angleDelta().y() / 120;
        if (steps != 0) {
            m_bar.setValue(m_bar.value() - steps * kStep * 2);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
