#include "ui/controls/HookMessageBox.h"

#include "ui/windows/Monitors.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

using Buttons = std::vector<std::pair<QMessageBox::StandardButton, int>>;

// The buttons of a style's low four bits, with their result codes.
Buttons ButtonsOfStyle(uint32_t style)
{
    using M = QMessageBox;
    using H = CHookMessageBox;
    switch (style & 0xF) {
    case 1:
        return {{M::Ok, H::kIdOk}, {M::Cancel, H::kIdCancel}};
    case 2:
        return {{M::Abort, H::kIdAbort}, {M::Retry, H::kIdRetry}, {M::Ignore, H::kIdIgnore}};
    case 3:
        return {{M::Yes, H::kIdYes}, {M::No, H::kIdNo}, {M::Cancel, H::kIdCancel}};
    case 4:
        return {{M::Yes, H::kIdYes}, {M::No, H::kIdNo}};
    case 5:
        return {{M::Retry, H::kIdRetry}, {M::Cancel, H::kIdCancel}};
    case 6:
        return {{M::Cancel, H::kIdCancel}, {M::Retry, H::kIdTryAgain}, {M::Ignore, H::kIdContinue}};
    default:
        return {{M::Ok, H::kIdOk}};
    }
}

QMessageBox::Icon IconOfStyle(uint32_t style)
{
    switch (style & 0xF0) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

}  // namespace

CHookMessageBox::CHookMessageBox(QWidget* owner, uint32_t style, bool keepSystemMenu)
    : m_owner(owner), m_style(style), m_keepSystemMenu(keepSystemMenu)
{
}

int CHookMessageBox::DoModal(intptr_t a, intptr_t b, intptr_t c)
{
    OnPrepare(a, b, c);
    QMessageBox box(IconOfStyle(m_style), GetCaption(), GetText(), QMessageBox::NoButton, m_owner.data());
    const Buttons buttons = ButtonsOfStyle(m_style);
    for (const auto& [standard, id] : buttons) {
        box.addButton(standard);
    }
    // The default button of the style's MB_DEFBUTTON bits (the first, second, third or fourth).
    const size_t defaultIndex = (m_style & 0xF00) >> 8;
    if (defaultIndex < buttons.size()) {
        box.setDefaultButton(buttons[defaultIndex].first);
    }
    // The close control goes as the box is made: changing the flags of a shown box would hide it and end
    // its modal loop with no answer.
    if (!m_keepSystemMenu) {
        box.setWindowFlag(Qt::WindowCloseButtonHint, false);
        box.setWindowFlag(Qt::WindowSystemMenuHint, false);
    }
    m_box = &box;
    m_textWindow = nullptr;
    QTimer::singleShot(0, &box, [this] {
        Adjust();
        OnShown();
    });
    box.exec();
    int result = kIdCancel;
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& [standard, id] : buttons) {
        if (standard == clicked) {
            result = id;
        }
    }
    m_box = nullptr;
    m_textWindow = nullptr;
    OnResult(result);
    return result;
}

void CHookMessageBox::Adjust()
{
    if (m_box == nullptr) {
        return;
    }
    for (const auto& [standard, id] : ButtonsOfStyle(m_style)) {
        const QString text = GetButtonText(id);
        if (QAbstractButton* button = m_box->button(standard); button != nullptr && !text.isEmpty()) {
            button->setText(text);
        }
    }
    // The message text window: the box's first label with a text.
    for (QLabel* label : m_box->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            m_textWindow = label;
            break;
        }
    }
    if (!m_owner) {
        const CMonitor monitor = CMonitor::FromWindow(m_box);
        if (monitor.IsValid()) {
            const QRect work = monitor.GetWorkRect();
            m_box->adjustSize();
            m_box->move(work.left() + (work.width() - m_box->width()) / 2,
                        work.top() + (work.height() - m_box->height()) / 2);
        }
    }
}
