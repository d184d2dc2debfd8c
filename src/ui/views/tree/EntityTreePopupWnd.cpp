#include "ui/views/tree/EntityTreePopupWnd.h"

#include "core/MultiLang.h"
#include "ui/controls/ImageButton.h"
#include "ui/windows/EditEx.h"

#include <QKeyEvent>

namespace {
constexpr int kSelectBitmap = 144;  // four 80 x 25 states
}

CEntityTreePopupWnd::CEntityTreePopupWnd(QWidget* parent) : CEntityTreeContainer(parent) {}

bool CEntityTreePopupWnd::CreatePopup(const QRect& rect, QWidget* owner, int controlId)
{
    setParent(owner, Qt::Tool | Qt::FramelessWindowHint);
    if (!Create(rect, nullptr, controlId)) {
        return false;
    }
    Margins& margins = GetMargins();
    margins = Margins{5, HasTopBar() ? 5 : 0, 5, 42};
    m_select = new CIButton(this);
    m_select->Create(this, kSelectId);
    m_select->SetBitmap(kSelectBitmap, 15);
    m_select->SetCaptionWithFont(Font(), CMultiLang::GetInstance().GetText(0), Font().colour, 0xFFFFFF,
                                 Font().colour, 0x808080);
    connect(m_select, &CIButton::command, this, [this](int, int) { OnSelectionConfirmed(); });
    RecalcLayout(width(), height());
    PlaceButton();
    UpdateButton();
    return true;
}

void CEntityTreePopupWnd::PlaceButton()
{
    if (m_select == nullptr) {
        return;
    }
    QSize size = m_select->GetImageSize();
    if (size.isEmpty()) {
        size = QSize(80, 25);
    }
    m_select->setGeometry((width() - size.width()) / 2, height() - 30, size.width(), size.height());
}

void CEntityTreePopupWnd::UpdateButton()
{
    if (m_select != nullptr) {
        m_select->EnableButton(IsSelectableNodeKind(Tree().GetSelectedNodeKind()));
    }
}

void CEntityTreePopupWnd::OnSelectionConfirmed()
{
    if (!IsSelectableNodeKind(Tree().GetSelectedNodeKind())) {
        return;
    }
    hide();
    CEntityTreeContainer::OnSelectionConfirmed();
}

void CEntityTreePopupWnd::OnTreeSelChanged(TreeItem /*current*/)
{
    UpdateButton();
}

bool CEntityTreePopupWnd::HandleKey(QObject* target, QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (target == &SearchEdit()) {
            // Clears the box; a filter in force stays.
            SearchEdit().clear();
        } else {
            hide();
        }
        return true;
    }
    return CEntityTreeContainer::HandleKey(target, event);
}

void CEntityTreePopupWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    CEntityTreeContainer::keyPressEvent(event);
}

void CEntityTreePopupWnd::resizeEvent(QResizeEvent* event)
{
    CEntityTreeContainer::resizeEvent(event);
    PlaceButton();
}

void CEntityTreePopupWnd::showEvent(QShowEvent* event)
{
    const Selection& last = GetSelection();
    if (last.key != 0) {
        SelectEntity(last.store, last.key, last.table);
    }
    CEntityTreeContainer::showEvent(event);
}

void CEntityTreePopupWnd::changeEvent(QEvent* event)
{
    CEntityTreeContainer::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) {
        hide();
        NotifyParent(ETN_POPUP_HIDDEN);
    }
}
