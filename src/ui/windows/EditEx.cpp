#include "ui/windows/EditEx.h"

#include "ui/controls/FontSpec.h"

#include <QFontMetrics>
#include <QPainter>

CEditEx::CEditEx(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    ApplyMargins();
}

void CEditEx::SetCueText(const QString& text)
{
    m_cueText = text;
    update();
}

void CEditEx::SetBorder(bool border)
{
    m_border = border;
    ApplyMargins();
    update();
}

void CEditEx::SetSunkenEdge(bool sunken)
{
    m_sunken = sunken;
    setFrame(sunken);
    ApplyMargins();
    update();
}

void CEditEx::ApplyMargins()
{
    const int side = IsCentred() && m_border ? 2 : 0;
    setTextMargins(side, 0, side, 0);
}

int CEditEx::LineHeight() const
{
    return QFontMetrics(font()).boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, "Ky").height();
}

QRect CEditEx::UpperBand() const
{
    if (!IsCentred()) {
        return QRect();
    }
    const int h = LineHeight();
    const int d = height() / 2 + h / 2;
    return QRect(0, 0, width(), std::max(0, height() - d));
}

QRect CEditEx::LowerBand() const
{
    if (!IsCentred()) {
        return QRect();
    }
    const int h = LineHeight();
    const int d = height() / 2 + h / 2;
    return QRect(0, d, width(), std::max(0, height() - d));
}

QColor CEditEx::BandColour() const
{
    const bool inactive = !isEnabled() || isReadOnly();
    return palette().color(inactive ? QPalette::Button : QPalette::Base);
}

bool CEditEx::ShowsCue() const
{
    return !hasFocus() && text().isEmpty() && !m_cueText.isEmpty();
}

void CEditEx::paintEvent(QPaintEvent* event)
{
    // The edit's own hint would show while focused: ours is drawn below instead.
    if (!placeholderText().isEmpty()) {
        setPlaceholderText(QString());
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const QRect upper = UpperBand();
    const QRect lower = LowerBand();
    if (IsCentred() && !upper.isEmpty()) {
        const QColor band = BandColour();
        painter.fillRect(upper, band);
        painter.fillRect(lower, band);
        if (isEnabled() && !isReadOnly()) {
            // The text line of an editable box keeps the edit's own colour between the side strips.
            painter.fillRect(QRect(0, upper.top(), 2, lower.bottom() - upper.top() + 1), band);
            painter.fillRect(QRect(width() - 2, upper.top(), 2, lower.bottom() - upper.top() + 1), band);
        } else {
            painter.fillRect(QRect(0, upper.bottom() + 1, width(), lower.top() - upper.bottom() - 1), band);
            painter.fillRect(QRect(0, upper.top(), 2, lower.bottom() - upper.top() + 1), band);
            painter.fillRect(QRect(width() - 2, upper.top(), 2, lower.bottom() - upper.top() + 1), band);
            // The read-only text is drawn again over its new background, where the edit draws it (inside its text
            // margins and its own 2-pixel margin, aligned as the edit aligns it).
            painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
            const QMargins margins = textMargins();
            const QRect line(QPoint(margins.left() + 2, upper.bottom() + 1),
                             QPoint(width() - 1 - margins.right() - 2, lower.top() - 1));
            painter.drawText(line, static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                             displayText());
        }
        if (m_border) {
            // The outline covers the edge pixels whole, so that it is one pixel wide on every side at any device
            // pixel ratio (a pen centred on the edge would lose its outer half).
            const QRect box(upper.topLeft(), QPoint(upper.right(), lower.bottom()));
            for (const QRect& line : {QRect(box.left(), box.top(), box.width(), 1),
                                      QRect(box.left(), box.bottom(), box.width(), 1),
                                      QRect(box.left(), box.top(), 1, box.height()),
                                      QRect(box.right(), box.top(), 1, box.height())}) {
                painter.fillRect(line, Qt::black);
            }
        }
    }
    if (ShowsCue()) {
        QFont italic = font();
        italic.setItalic(true);
        painter.setFont(italic);
        painter.setPen(ColorFromRef(kCueColour));
        QRect area = rect();
        if (!upper.isEmpty()) {
            area = QRect(QPoint(upper.left() + 2, upper.bottom() + 1), QPoint(upper.right() - 2, lower.top() - 1));
        }
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, m_cueText);
    }
}

void CEditEx::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (text().isEmpty() && !m_cueText.isEmpty()) {
        update();
    }
}
