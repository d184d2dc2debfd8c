#include "ui/controls/ColorControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QString>

ColorRef ButtonFaceColor()
{
    return RefFromColor(QApplication::palette().color(QPalette::Button));
}

void ApplyControlColors(QWidget& control, ColorRef text, ColorRef background)
{
    control.setStyleSheet(QString("background-color: %1; color: %2;")
                              .arg(ColorFromRef(background).name(), ColorFromRef(text).name()));
    control.update();
}

namespace {

QSize TextExtent(const QFont& font, const QString& text)
{
    QString shown = text;
    shown.replace("\r\n", "\n").remove('&');  // mnemonic marks take no room
    return QFontMetrics(font).size(0, shown);
}

}  // namespace

void CColorStatic::SetToolTipText(const std::string& text)
{
    m_toolTip = QString::fromStdString(text);
    setToolTip(m_toolTipActive ? m_toolTip : QString());
}

void CColorStatic::ActivateToolTip(bool active)
{
    m_toolTipActive = active;
    setToolTip(active ? m_toolTip : QString());
}

CBorderEdit::CBorderEdit(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_edit->setFrame(false);
    m_edit->setAutoFillBackground(false);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);  // the frame's fill shows through
    m_edit->setPalette(palette);
}

void CBorderEdit::SetBorderColor(ColorRef colour)
{
    m_border = colour;
    update();
}

void CBorderEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), isEnabled() ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xF0, 0xF0, 0xF0));
    painter.setPen(QPen(ColorFromRef(m_border), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CBorderEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Inside the frame, with a pixel of air on each side.
    m_edit->setGeometry(rect().adjusted(3, 2, -3, -2));
}

void CBorderEdit::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

QString WindowTextOf(const QWidget* window)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(window)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(window)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(window)) {
        return edit->text();
    }
    return window != nullptr ? window->windowTitle() : QString();
}

void FitButtonWidthToText(QWidget* window)
{
    if (window == nullptr) {
        return;
    }
    const QSize text = TextExtent(window->font(), WindowTextOf(window));
    window->setGeometry(window->x(), window->y(), text.width() + 22, window->height());
}

void SetWindowFontAndText(QWidget* window, const QFont& font, bool fit)
{
    if (window == nullptr) {
        return;
    }
    window->setFont(font);
    if (!fit) {
        return;
    }
    const int width = TextExtent(font, WindowTextOf(window)).width();
    const auto* label = qobject_cast<const QLabel*>(window);
    if (label != nullptr && (label->alignment() & Qt::AlignRight)) {
        const int right = window->x() + window->width();
        window->setGeometry(right - width, window->y(), width, window->height());
    } else {
        window->setGeometry(window->x(), window->y(), width + 22, window->height());
    }
}
