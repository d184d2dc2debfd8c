#include "ui/windows/ScrollBarEx.h"

#include "ui/windows/GdiPlusBitmap.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTimerEvent>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kArrowImage[4] = {2, 3, 4, 5};  // left, right, down, up in a set's image list

QImage MakeImage(const QColor& fill, const QColor& glyph, const std::vector<QPointF>& triangle)
{
    // Drawn at twice the size: crisp at a ratio of 2 and smooth at 1.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(fill);
    if (!triangle.empty()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glyph);
        painter.drawPolygon(QPolygonF(QList<QPointF>(triangle.begin(), triangle.end())));
    }
    return image;
}

}  // namespace

CScrollBarEx::CScrollBarEx()
{
    m_sets[0].thumb = QColor(51, 51, 51);
    m_sets[0].glyph = QColor(255, 255, 255);
    m_sets[0].button = QColor(41, 41, 41);
    m_sets[0].track = QColor(219, 219, 219);
    m_sets[1].thumb = QColor(62, 109, 181);
    m_sets[1].glyph = QColor(255, 255, 255);
    m_sets[1].button = QColor(62, 109, 181);
    m_sets[1].track = QColor(219, 219, 219);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CScrollBarEx::~CScrollBarEx() = default;

bool CScrollBarEx::CreateBar(uint32_t style, QWidget* parent, const QRect& rect)
{
    if (parent == nullptr) {
        return false;
    }
    m_horizontal = (style & SBS_VERT) == 0;
    setParent(parent);
    setProperty("controlId", kControlId);
    setGeometry(rect);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    CreateImages();
    m_client = QRect(0, 0, rect.width(), rect.height());
    const int l = 0;
    const int t = 0;
    const int r = rect.width();
    const int b = rect.height();
    m_left = QRect(l, t, kButton, b - t);
    m_right = QRect(r - kButton, t, kButton, b - t);
    m_up = QRect(l, t, r - l, kButton);
    m_down = QRect(l, b - kButton, r - l, kButton);
    show();
    return true;
}

bool CScrollBarEx::Create(uint32_t style, QWidget* parent, const QRect& rect)
{
    if (parent == nullptr) {
        return false;
    }
    QRect r = rect;
    if (r.width() < kButton) {
        r.setWidth(kButton);
    }
    if (r.height() < kButton) {
        r.setHeight(kButton);
    }
    return CreateBar(style, parent, r);
}

bool CScrollBarEx::CreateVertical(QWidget* parent, const QRect& rect)
{
    return Create(SBS_VERT, parent, rect);
}

void CScrollBarEx::CreateImages()
{
    const std::vector<QPointF> triangles[4] = {
        {{13, 16}, {8, 10}, {13, 5}},   // left
        {{7, 4}, {12, 10}, {7, 15}},    // right
        {{5, 8}, {15, 8}, {10, 13}},    // down
        {{10, 6}, {5, 12}, {15, 12}},   // up
    };
    for (ImageSet& set : m_sets) {
        set.images[0] = MakeImage(set.thumb, set.glyph, {});
        set.images[1] = MakeImage(set.track, set.glyph, {});
        for (int i = 0; i < 4; ++i) {
            set.images[kArrowImage[i]] = MakeImage(set.button, set.glyph, triangles[i]);
        }
    }
}

int CScrollBarEx::Length() const
{
    return m_horizontal ? m_client.width() : m_client.height();
}

void CScrollBarEx::Tell(int code, int position)
{
    if (m_owner) {
        m_owner(!m_horizontal, code, position);
    }
}

void CScrollBarEx::SetRange(int /*minimum*/, int maximum)
{
    m_minimum = 0;
    m_maximum = maximum;
    m_range = std::abs(maximum);
    update();
}

void CScrollBarEx::GetRange(int& minimum, int& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
}

void CScrollBarEx::ClampThumb()
{
    int& t = m_horizontal ? m_thumbX : m_thumbY;
    const int lo = m_horizontal ? m_client.left() : m_client.top();
    const int extent = Length();
    if (extent - kButton < t + kButton) {
        t = extent - 2 * kButton;
    }
    if (t < lo + kButton) {
        t = lo + kButton;
    }
}

void CScrollBarEx::ThumbFromPos()
{
    int& t = m_horizontal ? m_thumbX : m_thumbY;
    const int usable = Length() - 3 * kButton;
    // Nothing to scroll (or no room for a thumb) puts the thumb at the start, where the clamp keeps it.
    if (m_range == 0 || usable <= 0) {
        t = kButton;
    } else {
        t = static_cast<int>(std::trunc(static_cast<double>(usable) / m_range * m_position + 0.5)) + kButton;
    }
    ClampThumb();
    update();
}

void CScrollBarEx::PosFromThumb()
{
    ClampThumb();
    const int t = m_horizontal ? m_thumbX : m_thumbY;
    const int usable = Length() - 3 * kButton;
    if (usable <= 0) {
        m_position = 0;
        return;
    }
    const int position = static_cast<int>(std::trunc(static_cast<double>(m_range) / usable * (t - kButton) + 0.5));
    m_position = std::clamp(position, 0, m_range);
}

void CScrollBarEx::SetPos(int position)
{
    // Kept within 0..range: the list's wheel step asks for one past the end, which would leave the bar on a
    // position its thumb cannot show and its owner's rows do not have.
    m_position = std::clamp(position, 0, m_range);
    ThumbFromPos();
    Tell(SB_THUMBTRACK, m_position);
    update();
}

void CScrollBarEx::LineLeft()
{
    if (m_position > 0) {
        --m_position;
    }
    Tell(SB_LINELEFT, m_position);
    ThumbFromPos();
}

void CScrollBarEx::LineRight()
{
    if (m_position < m_range) {
        ++m_position;
    }
    Tell(SB_LINERIGHT, m_position);
    ThumbFromPos();
}

void CScrollBarEx::StartTimer(int id, int ms)
{
    StopTimer(id);
    m_timers[id] = startTimer(ms);
}

void CScrollBarEx::StopTimer(int id)
{
    if (m_timers[id] != 0) {
        killTimer(m_timers[id]);
        m_timers[id] = 0;
    }
}

QRect CScrollBarEx::ThumbHitArea() const
{
    const int t = m_horizontal ? m_thumbX : m_thumbY;
    return m_horizontal ? QRect(t, 0, kButton, m_client.height()) : QRect(0, t, m_client.width(), kButton);
}

bool CScrollBarEx::UpdateArrowHover(const QPoint& p)
{
    if (m_horizontal) {
        m_leftHover = m_left.contains(p);
        m_rightHover = !m_leftHover && m_right.contains(p);
        m_upHover = m_downHover = false;
    } else {
        m_upHover = m_up.contains(p);
        m_downHover = !m_upHover && m_down.contains(p);
        m_leftHover = m_rightHover = false;
    }
    return m_leftHover || m_rightHover || m_upHover || m_downHover;
}

void CScrollBarEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    StopTimer(kRepeatTimer);
    StopTimer(kDelayTimer);
    setFocus();
    const QPoint p = event->position().toPoint();
    const bool onThumb = ThumbHitArea().contains(p);
    if (m_horizontal) {
        m_leftPressed = m_rightPressed = false;
        if (onThumb) {
            m_thumbCaptured = true;
        } else if (m_right.contains(p)) {
            m_rightPressed = true;
            StartTimer(kDelayTimer, 200);
        } else if (m_left.contains(p)) {
            m_leftPressed = true;
            StartTimer(kDelayTimer, 200);
        } else {
            m_thumbX = p.x() - kButton / 2;
            PosFromThumb();
            Tell(SB_THUMBTRACK, m_position);
        }
    } else {
        if (onThumb) {
            m_thumbCaptured = true;
        } else if (m_down.contains(p)) {
            m_downPressed = true;
            StartTimer(kDelayTimer, 150);
        } else if (m_up.contains(p)) {
            m_upPressed = true;
            StartTimer(kDelayTimer, 150);
        } else {
            m_thumbY = p.y() - kButton / 2;
            PosFromThumb();
            Tell(SB_THUMBTRACK, m_position);
        }
    }
    update();
}

void CScrollBarEx::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const bool thumbHover = m_thumbRect.contains(p);
    const bool thumbHoverChanged = thumbHover != m_thumbHover;
    m_thumbHover = thumbHover;
    if (m_thumbCaptured) {
        m_thumbDragging = true;
    }
    const bool wasHovered = m_leftHover || m_rightHover || m_upHover || m_downHover;
    const bool hovered = UpdateArrowHover(p);
    if (hovered) {
        StartTimer(kArrowTimer, 80);
    }
    if (hovered != wasHovered) {
        update();
    }
    if (m_thumbDragging) {
        SetThumbOffset((m_horizontal ? p.x() : p.y()) - kButton / 2);
        PosFromThumb();
        Tell(SB_THUMBTRACK, m_position);
        update();
    }
    if (thumbHoverChanged) {
        update();
        StartTimer(kThumbTimer, 50);
    }
}

void CScrollBarEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint p = event->position().toPoint();
    ThumbFromPos();
    StopTimer(kRepeatTimer);
    StopTimer(kDelayTimer);
    const bool onThumb = ThumbHitArea().contains(p);
    if (m_horizontal) {
        m_leftPressed = m_rightPressed = false;
        if (m_left.contains(p)) {
            LineLeft();
        } else if (m_right.contains(p)) {
            LineRight();
        } else if (onThumb) {
            m_thumbHover = true;
            StartTimer(kThumbTimer, 50);
        }
    } else {
        m_upPressed = m_downPressed = false;
        if (m_up.contains(p)) {
            LineUp();
        } else if (m_down.contains(p)) {
            LineDown();
        } else if (onThumb) {
            m_thumbHover = true;
            StartTimer(kThumbTimer, 50);
        }
    }
    update();
    m_thumbCaptured = false;
    m_thumbDragging = false;
}

void CScrollBarEx::timerEvent(QTimerEvent* event)
{
    int id = 0;
    for (int i = 1; i <= 4; ++i) {
        if (m_timers[i] == event->timerId()) {
            id = i;
        }
    }
    if (id == 0) {
        QWidget::timerEvent(event);
        return;
    }
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    switch (id) {
    case kArrowTimer:
        if (!UpdateArrowHover(cursor)) {
            StopTimer(kArrowTimer);
            update();
        }
        break;
    case kRepeatTimer:
        if (m_leftPressed) {
            LineLeft();
        }
        if (m_rightPressed) {
            LineRight();
        }
        if (m_upPressed) {
            LineUp();
        }
        if (m_downPressed) {
            LineDown();
        }
        if (!rect().contains(cursor)) {
            m_leftPressed = m_rightPressed = m_upPressed = m_downPressed = false;
        }
        if (!IsArrowPressed()) {
            StopTimer(kRepeatTimer);
            update();
        }
        break;
    case kDelayTimer:
        StopTimer(kDelayTimer);
        if (IsArrowPressed()) {
            StartTimer(kRepeatTimer, 50);
            update();
        }
        break;
    case kThumbTimer:
        if (!m_thumbRect.contains(cursor)) {
            m_thumbHover = false;
            StopTimer(kThumbTimer);
            unsetCursor();
            update();
        }
        break;
    default:
        break;
    }
}

void CScrollBarEx::DrawHorizontal(QPainter& painter)
{
    const int l = m_client.left();
    const int t = m_thumbX;
    const int top = m_client.top();
    const int h = m_client.height();
    const int r = m_client.left() + m_client.width();
    const ImageSet& leftSet = m_sets[m_leftHover ? 1 : 0];
    const ImageSet& rightSet = m_sets[m_rightHover ? 1 : 0];
    painter.drawImage(m_left.translated(m_leftPressed ? QPoint(1, 1) : QPoint()), leftSet.images[2]);
    m_thumbRect = QRect(l + t, top, kButton, h);
    // The track: one colour stretched either side of the thumb's middle.
    painter.drawImage(QRect(l + t + 10, top, r - l - t - 30, h), leftSet.images[1]);
    painter.drawImage(QRect(l + kButton, top, t - 10, h), leftSet.images[1]);
    painter.drawImage(m_right.translated(m_rightPressed ? QPoint(1, 1) : QPoint()), rightSet.images[3]);
    if (m_range != 0) {
        painter.drawImage(m_thumbRect, m_sets[m_thumbHover ? 1 : 0].images[0]);
    } else {
        m_thumbRect = QRect(-1, -1, 0, 0);
    }
}

void CScrollBarEx::DrawVertical(QPainter& painter)
{
    const int t = m_thumbY;
    const int left = m_client.left();
    const int w = m_client.width();
    const int top = m_client.top();
    const int b = m_client.top() + m_client.height();
    const ImageSet& upSet = m_sets[m_upHover ? 1 : 0];
    const ImageSet& downSet = m_sets[m_downHover ? 1 : 0];
    painter.drawImage(m_up.translated(m_upPressed ? QPoint(1, 1) : QPoint()), upSet.images[5]);
    m_thumbRect = QRect(left, top + t, w, kButton);
    painter.drawImage(QRect(left, top + t + 10, w, b - top - t - 30), upSet.images[1]);
    painter.drawImage(QRect(left, top + kButton, w, t - 10), upSet.images[1]);
    painter.drawImage(m_down.translated(m_downPressed ? QPoint(1, 1) : QPoint()), downSet.images[4]);
    if (m_range != 0) {
        painter.drawImage(m_thumbRect, m_sets[m_thumbHover ? 1 : 0].images[0]);
    } else {
        m_thumbRect = QRect(-1, -1, 0, 0);
    }
}

QImage CScrollBarEx::Render(qreal dpr)
{
    QImage image(QSize(std::max(1, width()), std::max(1, height())) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(m_sets[1].button);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_horizontal) {
            DrawHorizontal(painter);
        } else {
            DrawVertical(painter);
        }
    }
    return enabledLook ? image : GrayImage(image);
}

void CScrollBarEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Render(devicePixelRatioF()));
}
