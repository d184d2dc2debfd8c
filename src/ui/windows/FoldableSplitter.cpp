#include "ui/windows/FoldableSplitter.h"

#include "ui/controls/Skin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

CFoldableSplitter::CFoldableSplitter() : m_foldButton(*this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CFoldableSplitter::~CFoldableSplitter() = default;

bool CFoldableSplitter::Create(QWidget* parent)
{
    if (parent == nullptr) {
        return false;
    }
    thickness = 1;
    orientation = kVertical;
    foldSide = kLeft;
    arrowDirection = kLeft;
    paneSize = 247;
    setParent(parent);
    setProperty("controlId", kControlId);
    setGeometry(0, 0, 0, 0);
    show();
    return true;
}

bool CFoldableSplitter::CreateFoldButton()
{
    m_foldButtonMade = m_foldButton.Create(this);
    return m_foldButtonMade;
}

void CFoldableSplitter::SetPanes(QWidget* first, QWidget* second)
{
    m_first = first;
    m_second = second;
    RecalcLayout();
}

void CFoldableSplitter::Place(QWidget* pane, const QRect& rect)
{
    if (pane != nullptr) {
        pane->setGeometry(rect);
    }
}

void CFoldableSplitter::RecalcLayout()
{
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    const int w = parent->width();
    const int h = parent->height();
    if (orientation == kVertical) {
        LayoutVertical(w, h);
    } else if (orientation == kHorizontal) {
        LayoutHorizontal(w, h);
    }
    if (m_foldButtonMade) {
        PlaceFoldButton();
    }
    for (QWidget* window : {m_first, m_second}) {
        if (window != nullptr) {
            window->update();
        }
    }
    if (m_foldButtonMade) {
        m_foldButton.update();
    }
    update();
}

void CFoldableSplitter::LayoutVertical(int w, int h)
{
    const int s = paneSize;
    const int t = thickness;
    const QRect folded(0, 0, 0, 0);
    if (foldSide == kLeft) {
        if (!m_folded) {
            Place(m_first, QRect(0, 0, s, h));
            setGeometry(s, 0, t, h);
            Place(m_second, QRect(s + t, 0, w - s - t, h));
        } else {
            Place(m_first, folded);
            setGeometry(0, 0, t, h);
            Place(m_second, QRect(t, 0, w - t, h));
        }
    } else if (foldSide == kRight) {
        if (!m_folded) {
            Place(m_first, QRect(0, 0, w - s, h));
            setGeometry(w - s, 0, t, h);
            Place(m_second, QRect(w - s + t, 0, s - t, h));
        } else {
            Place(m_first, QRect(0, 0, w - t, h));
            setGeometry(w - t, 0, t, h);
            Place(m_second, folded);
        }
    }
}

void CFoldableSplitter::LayoutHorizontal(int w, int h)
{
    const int s = paneSize;
    const int t = thickness;
    const QRect folded(0, 0, 0, 0);
    if (foldSide == kUp) {
        if (!m_folded) {
            Place(m_first, QRect(0, 0, w, s));
            setGeometry(0, s, w, t);
            Place(m_second, QRect(0, s + t, w, h - s - t));
        } else {
            Place(m_first, folded);
            setGeometry(0, 0, w, t);
            Place(m_second, QRect(0, t, w, h - t));
        }
    } else if (foldSide == kDown) {
        if (!m_folded) {
            Place(m_first, QRect(0, 0, w, h - s));
            setGeometry(0, h - s, w, t);
            Place(m_second, QRect(0, h - s + t, w, s - t));
        } else {
            Place(m_first, QRect(0, 0, w, h - t));
            setGeometry(0, h - t, w, t);
            Place(m_second, folded);
        }
    }
}

void CFoldableSplitter::PlaceFoldButton()
{
    const int w = width();
    const int h = height();
    const int t = thickness;
    if (orientation == kVertical) {
        m_foldButton.setGeometry(0, (h - t) / 2, w, (h + t) / 2 - (h - t) / 2);
    } else if (orientation == kHorizontal) {
        m_foldButton.setGeometry((w - t) / 2, 0, (w + t) / 2 - (w - t) / 2, h);
    } else {
        m_foldButton.setGeometry(rect());
    }
}

void CFoldableSplitter::ToggleFold()
{
    if (m_folded) {
        m_folded = false;
        UpdateArrowDirection();
        RecalcLayout();
    } else {
        m_folded = true;
        RecalcLayout();
        UpdateArrowDirection();
    }
}

void CFoldableSplitter::UpdateArrowDirection()
{
    if (orientation == kVertical && (arrowDirection == kLeft || arrowDirection == kRight)) {
        arrowDirection = arrowDirection == kLeft ? kRight : kLeft;
    } else if (orientation == kHorizontal && (arrowDirection == kUp || arrowDirection == kDown)) {
        arrowDirection = arrowDirection == kUp ? kDown : kUp;
    }
    if (m_foldButtonMade) {
        m_foldButton.update();
    }
}

void CFoldableSplitter::OnCommand(int id)
{
    if (id == kFoldCommand) {
        ToggleFold();
    }
}

void CFoldableSplitter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (backgroundBitmap != 0) {
        // A bitmap that does not load leaves the bar unpainted.
        ui_util::CBitmapDC bitmap(backgroundBitmap);
        if (!bitmap.IsEmpty()) {
            bitmap.Stretch(painter, rect());
        }
        return;
    }
    painter.fillRect(rect(), ColorFromRef(background));
}

// Fold button ---------------------------------------------------------------------------------------------------------

bool CFoldableSplitter::CFoldButton::Create(QWidget* parent)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setProperty("controlId", kControlId);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, 0, 0);
    show();
    return true;
}

bool CFoldableSplitter::CFoldButton::CalcArrow(int orientation, int arrow, const QRect& client,
                                                std::array<QPoint, 3>& points)
{
    // Right and bottom are exclusive edges, as the window system gives a client rectangle.
    const int l = client.left();
    const int t = client.top();
    const int r = client.left() + client.width();
    const int b = client.top() + client.height();
    if (orientation == kVertical && arrow == kLeft) {
        points = {QPoint(r, t), QPoint(r, b), QPoint(l, (b - t) / 2)};
    } else if (orientation == kVertical && arrow == kRight) {
        points = {QPoint(l, t), QPoint(l, b), QPoint(r, (b - t) / 2)};
    } else if (orientation == kHorizontal && arrow == kUp) {
        points = {QPoint(l, b), QPoint(r, b), QPoint((r - l) / 2, t)};
    } else if (orientation == kHorizontal && arrow == kDown) {
        points = {QPoint(l, t), QPoint(r, t), QPoint((r - l) / 2, b)};
    } else {
        return false;
    }
    return true;
}

void CFoldableSplitter::CFoldButton::DrawArrow(QPainter& painter, ColorRef colour)
{
    painter.fillRect(rect(), ColorFromRef(m_splitter.background));
    painter.setPen(QPen(ColorFromRef(colour), 1));
    painter.setBrush(ColorFromRef(colour));
    painter.drawPolygon(m_arrow.data(), static_cast<int>(m_arrow.size()));
}

void CFoldableSplitter::CFoldButton::paintEvent(QPaintEvent*)
{
    CalcArrow(m_splitter.orientation, m_splitter.arrowDirection, rect(), m_arrow);
    QPainter painter(this);
    if (!m_hover) {
        DrawArrow(painter, arrowColours[0]);
        return;
    }
    DrawArrow(painter, arrowColours[1]);
    if (m_pressed) {
        DrawArrow(painter, arrowColours[2]);
    }
}

void CFoldableSplitter::CFoldButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void CFoldableSplitter::CFoldButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    update();
    // A release over the button is its click, which reaches the splitter as its command.
    if (rect().contains(event->position().toPoint())) {
        m_splitter.OnCommand(kFoldCommand);
    }
}

void CFoldableSplitter::CFoldButton::mouseMoveEvent(QMouseEvent*)
{
    m_hover = true;
    update();
}

void CFoldableSplitter::CFoldButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void CFoldableSplitter::CFoldButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void CFoldableSplitter::CFoldButton::resizeEvent(QResizeEvent*)
{
    update();
}
