#include "ui/controls/TrayDlg.h"

#include <QAction>
#include <QCursor>

CTrayDlg::CTrayDlg(QWidget* parent) : QDialog(parent)
{
}

CTrayDlg::~CTrayDlg()
{
    RemoveIcon();
}

void CTrayDlg::SetToolTip(const std::string& text)
{
    m_toolTip = text;
    if (m_icon) {
        m_icon->setToolTip(QString::fromStdString(text));
    }
}

bool CTrayDlg::AddIcon(const QIcon& icon)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(QString::fromStdString(m_toolTip));
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            OnTrayMessage(kIconId, kLButtonDown);
            break;
        case QSystemTrayIcon::DoubleClick:
            OnTrayMessage(kIconId, kLButtonDblClk);
            break;
        case QSystemTrayIcon::Context:
            OnTrayMessage(kIconId, kContextMenu);
            break;
        default:
            break;
        }
    });
    m_icon->show();
    return true;
}

void CTrayDlg::RemoveIcon()
{
    m_icon.reset();
}

void CTrayDlg::setVisible(bool visible)
{
    if (visible && !m_visible) {
        return;  // showing is suppressed
    }
    QDialog::setVisible(visible);
}

int64_t CTrayDlg::OnTrayMessage(int iconId, int mouseMessage)
{
    if (iconId != kIconId) {
        return -1;
    }
    const QPoint cursor = QCursor::pos();
    switch (mouseMessage) {
    case kMouseMove:
        return OnTrayMouseMove(cursor);
    case kLButtonDown:
        return OnTrayLButtonDown(cursor);
    case kLButtonDblClk:
        return OnTrayLButtonDblClk(cursor);
    case kRButtonDown:
    case kContextMenu:
        return OnTrayContextMenu(cursor);
    case kRButtonDblClk:
        return OnTrayRButtonDblClk(cursor);
    default:
        return 0;
    }
}

int64_t CTrayDlg::OnTrayMouseMove(const QPoint&)
{
    return 0;
}

int64_t CTrayDlg::OnTrayLButtonDown(const QPoint&)
{
    return 0;
}

int64_t CTrayDlg::OnTrayLButtonDblClk(const QPoint&)
{
    return 0;
}

int64_t CTrayDlg::OnTrayRButtonDblClk(const QPoint&)
{
    return 0;
}

QMenu* CTrayDlg::ContextSubMenu() const
{
    // The index counts every item of the menu; an item there that has no sub-menu gives none.
    const QList<QAction*> actions = m_menu.actions();
    if (m_subMenuIndex < 0 || m_subMenuIndex >= actions.size()) {
        return nullptr;
    }
    return actions[m_subMenuIndex]->menu();
}

int64_t CTrayDlg::OnTrayContextMenu(const QPoint& cursor)
{
    QMenu* menu = ContextSubMenu();
    if (menu == nullptr) {
        return 0;
    }
    activateWindow();
    // Bottom-right aligned at the cursor, as a menu over the notification area opens.
    const QSize size = menu->sizeHint();
    menu->popup(cursor - QPoint(size.width(), size.height()));
    return 0;
}
