#include "ui/controls/HookMessageBox.h"

#include "ui/windows/Monitors.h"

#include <QAbstractButton>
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
    m_box = &box;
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
    OnResult(result);
    return result;
}

void CHookMessageBox::Adjust()
{
    if (m_box == nullptr) {
        return;
    }
    if (!m_keepSystemMenu) {
        m_box->setWindowFlag(Qt::WindowCloseButtonHint, false);
        m_box->setWindowFlag(Qt::WindowSystemMenuHint, false);
        m_box->show();  // flags take effect on a shown window
    }
    for (const auto& [standard, id] : ButtonsOfStyle(m_style)) {
        const QString text = GetButtonText(id);
        if (QAbstractButton* button = m_box->button(standard); button != nullptr && !text.isEmpty()) {
            button->setText(text);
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
