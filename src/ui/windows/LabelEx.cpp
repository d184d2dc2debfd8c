#include "ui/windows/LabelEx.h"

#include "ui/windows/GdiPlusBitmap.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

QColor FromArgb(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

Qt::Alignment AlignmentOf(int horizontal, int vertical)
{
    Qt::Alignment a = horizontal == CLabelEx::kNear ? Qt::AlignLeft
                      : horizontal == CLabelEx::kFar ? Qt::AlignRight
                                                     : Qt::AlignHCenter;
    a |= vertical == CLabelEx::kNear ? Qt::AlignTop : vertical == CLabelEx::kFar ? Qt::AlignBottom : Qt::AlignVCenter;
    return a;
}

// The text's lines, "\r\n" apart.
std::vector<QString> SplitLines(const std::string& text)
{
    std::vector<QString> lines;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find("\r\n", start);
        lines.push_back(QString::fromStdString(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) {
            return lines;
        }
        start = at + 2;
    }
}

}  // namespace

CLabelEx::CLabelEx()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CLabelEx::Create(QWidget* parent)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setProperty("controlId", kControlId);
    setGeometry(0, 0, 0, 0);
    show();
    return true;
}

bool CLabelEx::IsValidWindow(const QWidget* window)
{
    return window != nullptr && QApplication::allWidgets().contains(const_cast<QWidget*>(window));
}

bool CLabelEx::IsValidWindow(WId window)
{
    return window != 0 && QWidget::find(window) != nullptr;
}

bool CLabelEx::event(QEvent* event)
{
    // The tool tip follows the mouse over the label only while it is active.
    if (event->type() == QEvent::ToolTip) {
        if (toolTipActive && !toolTipText.empty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(toolTipText), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void CLabelEx::SetText(const std::string& text)
{
    m_text = text;
    update();
}

bool CLabelEx::SetFontName(const std::string& family)
{
    if (!QFontDatabase::families().contains(QString::fromStdString(family), Qt::CaseInsensitive)) {
        return false;
    }
    m_fontFamily = family;
    update();
    return true;
}

void CLabelEx::SetFontSize(float pixels)
{
    fontSize = pixels;
    update();
}

void CLabelEx::HideBorder()
{
    borderColour = 0;
    update();
}

void CLabelEx::SetGrayText()
{
    textColour = 0xFFCCCCCC;
    update();
}

void CLabelEx::DrawBackground(QPainter& painter) const
{
    painter.fillRect(rect(), FromArgb(backgroundColour));
}

void CLabelEx::DrawBorder(QPainter& painter) const
{
    if (borderWidth <= 0 || (borderColour >> 24) == 0) {
        return;
    }
    // The pen is centred on the outline: its outer half falls outside the label and is cut off.
    QPen pen(FromArgb(borderColour), borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, width(), height()));
}

void CLabelEx::DrawImage(QPainter& painter) const
{
    if (!m_picture.isNull()) {
        painter.drawImage(imageArea, m_picture);
    }
}

QRectF CLabelEx::LineRect(int i, int lines) const
{
    if (lines < 2) {
        return QRectF(textOffsetX, textOffsetY, width(), height());
    }
    const double band = 1.5 * fontSize;
    return QRectF(textOffsetX, textOffsetY + i * band, width(), band);
}

void CLabelEx::DrawLabelText(QPainter& painter) const
{
    // The em size keeps its fraction: the text is laid out at a whole-pixel size of 100 and scaled to it (a font
    // of the size itself would be snapped to whole pixels).
    constexpr double kLayoutSize = 100.0;
    if (fontSize <= 0) {
        return;
    }
    QFont font(QString::fromStdString(m_fontFamily));
    font.setPixelSize(static_cast<int>(kLayoutSize));
    font.setBold(true);
    const double scale = fontSize / kLayoutSize;
    painter.save();
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(FromArgb(textColour));
    const Qt::Alignment alignment = AlignmentOf(horizontalAlignment, verticalAlignment);
    const std::vector<QString> lines = SplitLines(m_text);
    const int count = static_cast<int>(lines.size());
    const auto scaled = [scale](const QRectF& rect) {
        return QRectF(rect.x() / scale, rect.y() / scale, rect.width() / scale, rect.height() / scale);
    };
    if (count < 2) {
        painter.drawText(scaled(LineRect(0, count)), alignment | Qt::TextWordWrap, lines.empty() ? QString() : lines[0]);
    } else {
        for (int i = 0; i < count; ++i) {
            painter.drawText(scaled(LineRect(i, count)), alignment | Qt::TextWordWrap, lines[static_cast<size_t>(i)]);
        }
    }
    painter.restore();
}

QImage CLabelEx::Render(qreal dpr) const
{
    QImage image(QSize(std::max(1, width()), std::max(1, height())) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        DrawBackground(painter);
        DrawBorder(painter);
        DrawImage(painter);
        DrawLabelText(painter);
    }
    return enabledLook ? image : GrayImage(image);
}

void CLabelEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Render(devicePixelRatioF()));
}
