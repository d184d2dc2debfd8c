#include "ui/controls/DrawHelpers.h"

#include "ui/controls/Skin.h"
#include "ui/controls/SkinIds.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWidget>

int TextFlagsOf(uint32_t format)
{
    int flags = 0;
    if (format & DT_CENTER) {
        flags |= Qt::AlignHCenter;
    } else if (format & DT_RIGHT) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (format & DT_VCENTER) {
            flags |= Qt::AlignVCenter;
        } else if (format & DT_BOTTOM) {
            flags |= Qt::AlignBottom;
        } else {
            flags |= Qt::AlignTop;
        }
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK) {
            flags |= Qt::TextWordWrap;
        }
    }
    return flags;
}

QRect DrawFormattedText(QPainter& painter, const QRect& rect, const QString& text, uint32_t format)
{
    QString shown = text;
    if (format & DT_SINGLELINE) {
        shown.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    } else {
        shown.replace("\r\n", "\n");
    }
    const int flags = TextFlagsOf(format);
    const QFontMetrics metrics(painter.font());
    if ((format & DT_END_ELLIPSIS) && (format & DT_SINGLELINE)) {
        shown = metrics.elidedText(shown, Qt::ElideRight, rect.width());
    }
    if (format & DT_CALCRECT) {
        QRect bounds = metrics.boundingRect(rect, flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter |
                                                            Qt::AlignBottom),
                                            shown);
        bounds.moveTopLeft(rect.topLeft());
        return bounds;
    }
    QRect drawn;
    painter.drawText(rect, flags, shown, &drawn);
    return drawn;
}

void PatFillRect(QPainter& painter, ColorRef colour, const QRect& rect)
{
    painter.fillRect(rect, ColorFromRef(colour));
}

QSize GetTextSize(const CFontSpec& font, const std::string& text)
{
    const QFontMetrics metrics(font.GetFont());
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    return metrics.size(0, shown);
}

QSize GetTextSize(const CFontSpec& font, TextId text)
{
    return GetTextSize(font, LangText(text.number));
}

void DrawTextWithFont(QPainter& painter, const QRect& rect, CFontSpec& font, const std::string& text,
                      uint32_t format)
{
    font.Select(painter);
    DrawFormattedText(painter, rect, QString::fromStdString(text), format);
    font.Unselect(painter);
}

void DrawTextWithFont(QPainter& painter, const QRect& rect, CFontSpec& font, TextId text, uint32_t format)
{
    DrawTextWithFont(painter, rect, font, LangText(text.number), format);
}

void DrawTextLines(QPainter& painter, QRect& rect, CFontSpec& font, const std::vector<std::string>& lines,
                   int lineHeight, uint32_t format)
{
    font.Select(painter);
    for (const auto& line : lines) {
        DrawFormattedText(painter, rect, QString::fromStdString(line), format);
        rect.setTop(rect.top() + lineHeight);
    }
    font.Unselect(painter);
}

QRect GetRectInParent(const QWidget* control)
{
    return control != nullptr ? control->geometry() : QRect();
}

QRect GetRectInWindow(const QWidget* window, const QWidget* control)
{
    if (window == nullptr || control == nullptr) {
        return {};
    }
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

void DrawControlFrame(QPainter& painter, const QWidget* control, int dx, int dy)
{
    if (control == nullptr) {
        return;
    }
    const QRect frame = GetRectInParent(control).adjusted(-dx, -dy, dx, dy);
    painter.save();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(control->isEnabled() ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xF0, 0xF0, 0xF0));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.restore();
}

void SetLightSpinBoxLook(QAbstractSpinBox& box)
{
    const QColor ground(0xF0, 0xF0, 0xF0);
    const QColor ink(0x33, 0x33, 0x33);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Window, ground);  // the frame and the line before the buttons are drawn from it
    palette.setColor(QPalette::Button, ground);
    palette.setColor(QPalette::WindowText, ink);  // the arrows
    palette.setColor(QPalette::ButtonText, ink);
    box.setPalette(palette);
}

void DrawBoxFrame(QPainter& painter, const QRect& rect)
{
    const ui_util::CBitmapDC side(skin::kBoxEdgeV);
    const ui_util::CBitmapDC edge(skin::kBoxEdgeH);
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.left() + rect.width();  // exclusive, as the pieces are placed
    const int b = rect.top() + rect.height();
    side.Stretch(painter, QRect(l, t, side.Width(), rect.height()));
    side.Stretch(painter, QRect(r - side.Width(), t, side.Width(), rect.height()));
    edge.Stretch(painter, QRect(l, t, rect.width(), edge.Height()));
    edge.Stretch(painter, QRect(l, b - edge.Height(), rect.width(), edge.Height()));
    const ui_util::CBitmapDC topLeft(skin::kBoxTopLeft);
    const ui_util::CBitmapDC bottomLeft(skin::kBoxBottomLeft);
    const ui_util::CBitmapDC topRight(skin::kBoxTopRight);
    const ui_util::CBitmapDC bottomRight(skin::kBoxBottomRight);
    topLeft.Draw(painter, l, t);
    bottomLeft.Draw(painter, l, b - bottomLeft.Height());
    topRight.Draw(painter, r - topRight.Width(), t);
    bottomRight.Draw(painter, r - bottomRight.Width(), b - bottomRight.Height());
}

void DrawGroupBox(QPainter& painter, const QRect& rect, const std::string& caption, CFontSpec& font,
                  ColorRef background)
{
    DrawBoxFrame(painter, rect);
    const QString text = QString::fromStdString("  " + caption + "  ");
    const QFontMetrics metrics(font.GetFont());
    const QRect box(rect.left() + 10, rect.top() - 5 - metrics.height() / 2 + 2, metrics.horizontalAdvance(text),
                    metrics.height());
    PatFillRect(painter, background, box);
    font.Select(painter);
    DrawFormattedText(painter, box, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    font.Unselect(painter);
}

void SetLightEditLook(QWidget& edit)
{
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Base, ColorFromRef(0xF0F0F0));
    palette.setColor(QPalette::Disabled, QPalette::Text, ColorFromRef(0x6D6D6D));
    edit.setPalette(palette);
}

QRect SpinBoxPartRect(const QAbstractSpinBox& box, int part)
{
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.frame = box.hasFrame();
    option.buttonSymbols = box.buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                         QStyle::SC_SpinBoxDown;
    return box.style()->subControlRect(QStyle::CC_SpinBox, &option, static_cast<QStyle::SubControl>(part), &box);
}

void SetWindowTextOr(QWidget* window, const std::string& text, const std::string& fallback)
{
    if (window != nullptr) {
        window->setWindowTitle(QString::fromStdString(text.empty() ? fallback : text));
    }
}

QCursor LoadHandCursor()
{
    return QCursor(Qt::PointingHandCursor);
}

bool CTabOrder::MoveFocus(bool backwards) const
{
    return Move(m_entries, backwards, true);
}

bool CTabOrder::MoveFocus(const std::vector<Entry>& entries, bool backwards)
{
    return Move(entries, backwards, false);
}

bool CTabOrder::Move(const std::vector<Entry>& entries, bool backwards, bool needVisible)
{
    QWidget* focused = QApplication::focusWidget();
    // The edit inside an editable combo box stands for the combo box.
    if (focused != nullptr && qobject_cast<QComboBox*>(focused->parentWidget()) != nullptr) {
        focused = focused->parentWidget();
    }
    const int count = static_cast<int>(entries.size());
    for (int i = 0; i < count; ++i) {
        if (focused == nullptr || entries[i].control != focused) {
            continue;
        }
        int index = i;
        for (int step = 0; step < count; ++step) {
            index = backwards ? (index == 0 ? count - 1 : index - 1) : (index + 1) % count;
            const Entry& candidate = entries[index];
            QWidget* control = candidate.control;
            if (control == nullptr || !control->isEnabled() || (needVisible && !control->isVisible())) {
                continue;
            }
            control->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            if (candidate.selectAll) {
                if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                    edit->selectAll();
                }
            }
            return true;
        }
        return false;
    }
    return false;
}
