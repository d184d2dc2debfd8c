#include "ui/controls/Splitter.h"

#include "ui/controls/DrawHelpers.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The bars alive: a pane's size announcement may outlive the bar that listened to it.
std::set<CSplitter*>& LiveSplitters()
{
    static std::set<CSplitter*> splitters;
    return splitters;
}

}  // namespace

// The band that follows the mouse while the bar is dragged: lines in the band colour across the bar's
// length, 2 pixels left free at each side. It lies over the panes and lets the mouse through.
class CSplitter::Band : public QWidget {
public:
    Band(QWidget* parent, bool horizontal) : QWidget(parent), m_horizontal(horizontal)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(ColorFromRef(kBandColor), 1));
        const int across = m_horizontal ? height() : width();
        for (int i = 2; i < across - 2; ++i) {
            if (m_horizontal) {
                painter.drawLine(0, i, width() - 1, i);
            } else {
                painter.drawLine(i, 0, i, height() - 1);
            }
        }
    }

private:
    bool m_horizontal;
};

CSplitter::CSplitter(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    LiveSplitters().insert(this);
}

CSplitter::~CSplitter()
{
    LiveSplitters().erase(this);
}

bool CSplitter::Create(QWidget* parent, bool horizontal, int thickness, QWidget* first, QWidget* second)
{
    setParent(parent);
    m_horizontal = horizontal;
    m_thickness = thickness;
    m_first = first;
    m_second = second;
    m_band = parent ? std::make_unique<Band>(parent, horizontal) : nullptr;
    UpdateCursor();
    show();
    return true;
}

void CSplitter::SetPanes(QWidget* first, QWidget* second)
{
    m_first = first;
    m_second = second;
    UpdateCursor();
}

void CSplitter::SetBarBitmap(int resourceId)
{
    m_bar.LoadFromResource(resourceId);
    update();
}

void CSplitter::SetMinimums(int first, int second)
{
    m_minimumFirst = first;
    m_minimumSecond = second;
}

void CSplitter::SetBarVisible(bool visible)
{
    m_visible = visible;
    UpdateCursor();
    update();
}

bool CSplitter::CanResize() const
{
    if (!m_visible) {
        return false;
    }
    for (QWidget* pane : {m_first.data(), m_second.data()}) {
        if (auto* page = dynamic_cast<ISplitterPage*>(pane); page != nullptr && !page->MayResize()) {
            return false;
        }
    }
    return true;
}

void CSplitter::UpdateCursor()
{
    if (CanResize()) {
        setCursor(m_horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    } else {
        unsetCursor();
    }
}

QRect CSplitter::BandRect() const
{
    if (!m_dragging) {
        return QRect();
    }
    return m_horizontal ? QRect(x(), m_tracker.y(), width(), height())
                        : QRect(m_tracker.x(), y(), width(), height());
}

void CSplitter::PlaceBand()
{
    if (!m_band) {
        return;
    }
    m_band->setGeometry(BandRect());
    m_band->raise();
    m_band->show();
    m_band->update();
}

void CSplitter::MoveBar(const QPoint& point)
{
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    const int t = Thickness();
    const int former = m_horizontal ? y() : x();
    int position = 0;
    if (m_horizontal) {
        position = point.y();
        setGeometry(x(), position, width(), t);
    } else {
        const int w = parent->width();
        position = point.x();
        if (m_minimumFirst > 0 && point.x() < m_minimumFirst) {
            position = m_minimumFirst;
        } else if (m_minimumSecond > 0 && w - point.x() < m_minimumSecond) {
            position = w - m_minimumSecond;
        }
        setGeometry(position, y(), t, height());
    }
    update();
    Publish(kPositionChanged, static_cast<uintptr_t>(static_cast<intptr_t>(former)),
            static_cast<uintptr_t>(static_cast<intptr_t>(position)));
}

void CSplitter::LayoutPanes()
{
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    const int w = parent->width();
    const int h = parent->height();
    const int t = Thickness();
    if (m_horizontal) {
        int top = y();
        if (!m_keepBar && m_second) {
            top = std::max(0, top + h - (m_second->y() + m_second->height()));
        }
        if (m_first) {
            m_first->setGeometry(0, 0, w, std::max(0, top - 1));
        }
        if (m_second) {
            m_second->setGeometry(0, top + t, w, std::max(0, h - top - t));
        }
        setGeometry(0, top, w, t);
    } else {
        int left = x();
        if (!m_keepBar && m_second) {
            left = std::max(0, left + w - (m_second->x() + m_second->width()));
        }
        if (m_first) {
            m_first->setGeometry(0, 0, left, h);
        }
        if (m_second) {
            m_second->setGeometry(left + t, 0, std::max(0, w - left - t), h);
        }
        setGeometry(left, 0, t, h);
    }
    for (QWidget* widget : {m_first.data(), m_second.data(), static_cast<QWidget*>(this)}) {
        if (widget != nullptr) {
            widget->update();
        }
    }
}

void CSplitter::OnPageSizeChanged(const std::string& topic, int formerSize, int newSize)
{
    if (topic != kPageSizeChanged) {
        return;
    }
    const int change = newSize - formerSize;
    MoveBar(m_horizontal ? QPoint(x(), y() + change) : QPoint(x() + change, y()));
}

void CSplitter::PageCallback(const PublishedMessage& message)
{
    auto* splitter = static_cast<CSplitter*>(message.context);
    if (LiveSplitters().count(splitter) != 0) {
        splitter->OnPageSizeChanged(message.topic, static_cast<int>(static_cast<intptr_t>(message.first)),
                                    static_cast<int>(static_cast<intptr_t>(message.second)));
    }
}

void CSplitter::WatchPage(IMessagePublisher& page)
{
    char key[48];
    std::snprintf(key, sizeof key, "CSplitter_%p", static_cast<void*>(this));
    page.Subscribe(key, &CSplitter::PageCallback, this, 0, kPageSizeChanged);
}

void CSplitter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PatFillRect(painter, m_background, rect());
    if (!m_visible || m_bar.IsEmpty()) {
        return;
    }
    if (m_horizontal) {
        m_bar.Stretch(painter, QRect(m_bitmapOffset, 0, std::max(0, width() - m_bitmapOffset), height()));
    } else {
        m_bar.Stretch(painter, QRect(0, m_bitmapOffset, width(), std::max(0, height() - m_bitmapOffset)));
    }
}

void CSplitter::enterEvent(QEnterEvent* event)
{
    UpdateCursor();
    QWidget::enterEvent(event);
}

void CSplitter::mousePressEvent(QMouseEvent* event)
{
    UpdateCursor();
    if (event->button() == Qt::LeftButton && CanResize()) {
        m_dragging = true;
        m_tracker = pos();
        m_dragStart = m_horizontal ? y() : x();
        PlaceBand();
    }
    QWidget::mousePressEvent(event);
}

void CSplitter::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    if (m_dragging && parent != nullptr) {
        const QPoint p = mapToParent(event->position().toPoint());
        m_tracker = QPoint(std::clamp(p.x(), 0, std::max(0, parent->width() - kEdgeGap)),
                           std::clamp(p.y(), 0, std::max(0, parent->height() - kEdgeGap)));
        PlaceBand();
    }
    QWidget::mouseMoveEvent(event);
}

void CSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        if (m_band) {
            m_band->hide();
        }
        m_dragging = false;
        MoveBar(m_tracker);
        if (m_first && m_second) {
            LayoutPanes();
        }
    }
    QWidget::mouseReleaseEvent(event);
}
