#include "ui/controls/TabPage.h"

#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"
#include "ui/controls/SkinIds.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CBaseTabPage::CBaseTabPage(QWidget* parent) : CMoveWindow(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_selectedFont.Set(0, 12, 700, 0xFFFFFF, "Tahoma", DT_LEFT);
    m_normalFont.Set(0, 12, 400, 0xAAAAAA, "Tahoma", DT_LEFT);
    m_bodyId = skin::kTabBody;
    m_separatorId = skin::kTabSeparator;
    m_floatCaption.leftId = skin::kCaptionLeft;
    m_floatCaption.middleId = skin::kCaptionMiddle;
    m_floatCaption.rightId = skin::kCaptionRight;
    m_floatCaption.closeId = skin::kCaptionClose;
    m_floatCaption.font.Set(0, 13, 700, 0xFFFFFF, "Tahoma", DT_LEFT);
    SetCloseButton(skin::kTabClose);
}

CBaseTabPage::~CBaseTabPage() = default;

void CBaseTabPage::SetTabBitmaps(int bodyId, int separatorId)
{
    m_bodyId = bodyId;
    m_separatorId = separatorId;
    update();
}

void CBaseTabPage::SetCloseButton(int bitmapId)
{
    m_close.reset();
    if (bitmapId == 0) {
        return;
    }
    m_close = std::make_unique<CIButton>();
    m_close->Create(this, kCloseCommand);
    m_close->SetBitmap(bitmapId, 7);
    m_close->SizeToImage();
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->hide();
    connect(m_close.get(), &CIButton::command, this, &CBaseTabPage::OnCloseCommand);
}

int CBaseTabPage::StripHeight() const
{
    return ui_util::CBitmapDC(m_bodyId).Height();
}

int CBaseTabPage::KeyAt(int index) const
{
    const CTab* tab = GetTab(index);
    return tab != nullptr ? tab->key : kNoTab;
}

int CBaseTabPage::GetSelectedKey() const
{
    return KeyAt(m_selected);
}

CTab* CBaseTabPage::GetTab(int index) const
{
    return index >= 0 && index < GetCount() ? m_tabs[index].get() : nullptr;
}

CTab* CBaseTabPage::FindTab(int key, int* index) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_tabs[i]->key == key) {
            if (index != nullptr) {
                *index = i;
            }
            return m_tabs[i].get();
        }
    }
    return nullptr;
}

int CBaseTabPage::IndexOf(const CTab* tab) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_tabs[i].get() == tab) {
            return i;
        }
    }
    return kNoTab;
}

int CBaseTabPage::MeasureTab(const CTab& tab) const
{
    int width = 10;
    if (tab.iconId != 0) {
        width = ui_util::CBitmapDC(tab.iconId).Width() / 3 + 15;
    }
    width += m_fixedTextWidth > 0 ? m_fixedTextWidth : GetTextSize(m_selectedFont, tab.title).width();
    if (m_close) {
        width += m_close->GetImageSize().width() + 5;
    }
    return width + 80;
}

int CBaseTabPage::GetTabLeft(int index) const
{
    const int separator = ui_util::CBitmapDC(m_separatorId).Width();
    int x = 0;
    for (int i = 0; i < index && i < GetCount(); ++i) {
        x += m_tabs[i]->width + separator;
    }
    return x;
}

CTab* CBaseTabPage::HitTest(const QPoint& client, int* index) const
{
    const int height = StripHeight();
    int x = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const QRect area(x, 0, m_tabs[i]->width, height);
        if (area.contains(client)) {
            if (index != nullptr) {
                *index = i;
            }
            return m_tabs[i].get();
        }
        x += m_tabs[i]->width;
    }
    return nullptr;
}

void CBaseTabPage::PostSelected(int key, int previousKey)
{
    QMetaObject::invokeMethod(
        this, [this, key, previousKey] { emit tabSelected(key, previousKey); }, Qt::QueuedConnection);
}

int CBaseTabPage::AddTab(int key, const std::string& title, QWidget* page, int iconId)
{
    if (GetCount() >= kMaxTabs) {
        return kNoTab;
    }
    auto tab = std::make_unique<CTab>(key, title, page, iconId);
    tab->width = MeasureTab(*tab);
    if (page != nullptr) {
        page->setParent(this);
        page->hide();
    }
    CTab* previous = GetTab(m_selected);
    m_tabs.push_back(std::move(tab));
    m_selected = GetCount() - 1;
    ShowPage(previous, m_tabs.back().get());
    RefreshStrip();
    return m_selected;
}

bool CBaseTabPage::AddTabAt(int key, const std::string& title, QWidget* page, int iconId, const QPoint& client)
{
    int target = kNoTab;
    const bool hit = HitTest(client, &target) != nullptr;
    const int index = AddTab(key, title, page, iconId);
    if (index == kNoTab) {
        return false;
    }
    if (hit) {
        MoveTab(index, target);
    }
    return true;
}

bool CBaseTabPage::InsertTab(int key, const std::string& title, QWidget* page, int iconId, int index)
{
    const int added = AddTab(key, title, page, iconId);
    if (added == kNoTab) {
        return false;
    }
    MoveTab(added, std::clamp(index, 0, GetCount() - 1));
    return true;
}

void CBaseTabPage::MoveTab(int from, int to)
{
    if (from == to || GetCount() < 2 || GetTab(from) == nullptr || GetTab(to) == nullptr) {
        return;
    }
    const int previousKey = GetSelectedKey();
    CTab* previous = GetTab(m_selected);
    auto tab = std::move(m_tabs[from]);
    m_tabs.erase(m_tabs.begin() + from);
    m_tabs.insert(m_tabs.begin() + to, std::move(tab));
    m_selected = to;
    PostSelected(m_tabs[to]->key, previousKey);
    ShowPage(previous, m_tabs[to].get());
    RefreshStrip();
}

bool CBaseTabPage::SelectTab(int key, bool notify)
{
    int index = kNoTab;
    CTab* tab = FindTab(key, &index);
    if (tab == nullptr) {
        return false;
    }
    const int previousIndex = m_selected < 0 && GetCount() > 0 ? 0 : m_selected;
    CTab* previous = GetTab(previousIndex);
    m_selected = index;
    if (notify) {
        PostSelected(key, KeyAt(previousIndex));
    }
    ShowPage(previous, tab);
    RefreshStrip();
    return true;
}

std::unique_ptr<CTab> CBaseTabPage::DetachTab(int index)
{
    auto tab = std::move(m_tabs[index]);
    m_tabs.erase(m_tabs.begin() + index);
    if (tab->page && tab->page->parentWidget() == this) {
        tab->page->hide();
    }
    return tab;
}

bool CBaseTabPage::RemoveTab(int key, bool notify)
{
    int index = kNoTab;
    CTab* tab = FindTab(key, &index);
    if (tab == nullptr) {
        return false;
    }
    if (notify) {
        const QString title = QString::fromStdString(tab->title);
        QMetaObject::invokeMethod(
            this, [this, key, title] { emit tabRemoved(key, title); }, Qt::QueuedConnection);
    }
    DetachTab(index);
    if (GetCount() == 0) {
        m_selected = kNoTab;  // nothing left to select
        if (m_close) {
            m_close->hide();
        }
        if (notify) {
            PostSelected(kNoTab, key);
        }
    } else {
        m_selected = std::max(index - 1, 0);
        if (notify) {
            PostSelected(m_tabs[m_selected]->key, key);
        }
        ShowPage(nullptr, m_tabs[m_selected].get());
    }
    RefreshStrip();
    return true;
}

CDockFloatWindow* CBaseTabPage::FloatTab(int key)
{
    int index = kNoTab;
    CTab* tab = FindTab(key, &index);
    if (tab == nullptr) {
        return nullptr;
    }
    if (tab->rect.isEmpty()) {
        const QRect page = GetPageRect();
        tab->rect = QRect(mapToGlobal(page.topLeft()), page.size());
    }
    std::unique_ptr<CTab> record = DetachTab(index);
    if (GetCount() == 0) {
        m_selected = kNoTab;
        if (m_close) {
            m_close->hide();
        }
    } else {
        m_selected = std::max(index - 1, 0);
        ShowPage(nullptr, m_tabs[m_selected].get());
    }
    auto window = std::make_unique<CDockFloatWindow>();
    window->Create(this, std::move(record), m_floatCaption, 3, 100);
    RefreshStrip();
    QMetaObject::invokeMethod(this, [this, key] { emit tabFloated(key); }, Qt::QueuedConnection);
    PostSelected(GetSelectedKey(), key);
    m_floating.push_back(std::move(window));
    return m_floating.back().get();
}

void CBaseTabPage::ShowPage(CTab* previous, CTab* current)
{
    if (previous != nullptr && previous != current && previous->page) {
        previous->page->hide();
    }
    if (current != nullptr && current->page) {
        current->page->setGeometry(GetPageRect());
        current->page->show();
        current->page->raise();
    }
}

bool CBaseTabPage::DockBack(CDockFloatWindow* window)
{
    return TakeBack(window, nullptr);
}

bool CBaseTabPage::DockAt(CDockFloatWindow* window, const QPoint& client)
{
    return TakeBack(window, &client);
}

bool CBaseTabPage::TakeBack(CDockFloatWindow* window, const QPoint* client)
{
    if (window == nullptr || window->Tab() == nullptr || GetCount() >= kMaxTabs) {
        return false;
    }
    auto owned = std::find_if(m_floating.begin(), m_floating.end(),
                              [window](const auto& floating) { return floating.get() == window; });
    const int previousKey = GetSelectedKey();
    std::unique_ptr<CTab> record = window->TakeTab();
    int target = kNoTab;
    const bool hit = client != nullptr && HitTest(*client, &target) != nullptr;
    const int index = AddTab(record->key, record->title, record->page, record->iconId);
    if (hit) {
        MoveTab(index, target);
    }
    QMetaObject::invokeMethod(
        this, [this, key = record->key, previousKey] { emit tabDocked(key, previousKey); }, Qt::QueuedConnection);
    PostSelected(record->key, previousKey);
    RefreshStrip();
    if (owned != m_floating.end()) {
        // The floating window goes once the event that brought it here is over.
        owned->release()->deleteLater();
        m_floating.erase(owned);
    }
    return true;
}

void CBaseTabPage::OnRedock(CDockFloatWindow* window, const QPoint& client)
{
    if (window == nullptr) {
        return;
    }
    window->showMinimized();
    if (!DockAt(window, client)) {
        window->CancelRedock();  // the strip is full: the tab floats on
        return;
    }
    this->window()->raise();
    this->window()->activateWindow();
    BeginTabDrag(m_selected);  // the button is still down: the tab goes on moving in the strip
}

bool CBaseTabPage::event(QEvent* event)
{
    if (event->type() == CRedockEvent::EventType()) {
        auto* redock = static_cast<CRedockEvent*>(event);
        OnRedock(redock->window.data(), redock->client);
        return true;
    }
    return CMoveWindow::event(event);
}

void CBaseTabPage::OnCloseCommand(int id, int code)
{
    if (id != kCloseCommand || code != CIButton::kCodeReleased) {
        return;
    }
    const int key = GetSelectedKey();
    if (key != kNoTab && !IsNoClose(key)) {
        RemoveTab(key, true);
    }
}

void CBaseTabPage::PlaceCloseButton(const QRect& tab)
{
    if (!m_close) {
        return;
    }
    const QSize size = m_close->GetImageSize();
    m_close->setGeometry(QRect(QPoint(tab.right() + 1 - size.width() - 80, tab.top() + (tab.height() - size.height()) / 2), size));
    m_close->show();
}

void CBaseTabPage::resizeEvent(QResizeEvent* event)
{
    CMoveWindow::resizeEvent(event);
    ShowPage(nullptr, GetTab(m_selected));
    RefreshStrip();
}

QRect CBaseTabPage::TextRectOf(int index) const
{
    const CTab* tab = GetTab(index);
    if (tab == nullptr) {
        return {};
    }
    int x = 0;
    for (int i = 0; i < index; ++i) {
        x += m_tabs[i]->width;
    }
    const int iconOffset = tab->iconId != 0 ? ui_util::CBitmapDC(tab->iconId).Width() / 3 + 5 : 0;
    return QRect(QPoint(x + 10 + iconOffset, index == m_selected ? 0 : 4), QPoint(x + tab->width - 1, StripHeight() - 1));
}

void CBaseTabPage::RefreshStrip()
{
    const CTab* selected = GetTab(m_selected);
    if (selected != nullptr && !IsNoClose(selected->key)) {
        PlaceCloseButton(TextRectOf(m_selected));
    }
    update();
}

CTabPageEx::CTabPageEx(QWidget* parent) : CBaseTabPage(parent)
{
    SetStripBitmaps(skin::kTabFirstLeft, skin::kTabSeparatorLeftOfSelected, skin::kTabSeparatorRightOfSelected,
                    skin::kTabBackground, skin::kTabLastRight);
}

void CTabPageEx::SetStripBitmaps(int firstLeftId, int leftOfSelectedId, int rightOfSelectedId, int backgroundId,
                                 int lastRightId)
{
    m_firstLeftId = firstLeftId;
    m_leftOfSelectedId = leftOfSelectedId;
    m_rightOfSelectedId = rightOfSelectedId;
    m_backgroundId = backgroundId;
    m_lastRightId = lastRightId;
    update();
}

void CTabPageEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x2F, 0x2F, 0x2F));
    const ui_util::CBitmapDC body(m_bodyId);
    const ui_util::CBitmapDC background(m_backgroundId);
    const ui_util::CBitmapDC separator(m_separatorId);
    const ui_util::CBitmapDC leftOfSelected(m_leftOfSelectedId);
    const ui_util::CBitmapDC rightOfSelected(m_rightOfSelectedId);
    const ui_util::CBitmapDC firstLeft(m_firstLeftId);
    const ui_util::CBitmapDC lastRight(m_lastRightId);
    const int bodyHeight = body.Height();
    background.Stretch(painter, QRect(0, 0, width(), background.Height()));

    // The image s of a strip of three.
    auto third = [](const ui_util::CBitmapDC& strip, int s) { return strip.StripImage(s, 3); };
    int x = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CTab& tab = *m_tabs[i];
        const bool selected = i == m_selected;
        const int s = selected ? 0 : (i == m_hover ? 2 : 1);
        third(body, s).Stretch(painter, QRect(x, 0, tab.width, bodyHeight));
        if (i == 0) {
            if (!firstLeft.IsEmpty()) {
                third(firstLeft, s).Draw(painter, 0, 0);
            }
        } else {
            const ui_util::CBitmapDC& left = i == m_selected + 1 ? rightOfSelected : (selected ? leftOfSelected : separator);
            if (!left.IsEmpty()) {
                left.Draw(painter, x - left.Width(), 0);
            }
        }
        if (i == GetCount() - 1 && !lastRight.IsEmpty()) {
            third(lastRight, s).Draw(painter, x + tab.width - lastRight.Width() / 3, 0);
        }
        if (tab.iconId != 0) {
            const ui_util::CBitmapDC icon(tab.iconId);
            third(icon, s).Draw(painter, x + 10, (bodyHeight - icon.Height()) / 2 + (selected ? 0 : 2));
        }
        const QRect text = TextRectOf(i);
        CFontSpec& font = selected ? m_selectedFont : m_normalFont;
        DrawTextWithFont(painter, text, font, tab.title, DT_VCENTER | DT_SINGLELINE);
        x += tab.width;
    }
}

CTopTabPage::CTopTabPage(QWidget* parent) : CTabPageEx(parent)
{
}

QRect CTopTabPage::GetTabRect(int index) const
{
    const CTab* tab = GetTab(index);
    if (tab == nullptr) {
        return {};
    }
    return QRect(GetTabLeft(index), 0, tab->width, m_stripShown ? StripHeight() : 0);
}

QRect CTopTabPage::GetPageRect() const
{
    QRect page = rect();
    if (m_stripShown) {
        page.setTop(StripHeight());
    }
    return page;
}

QRect CTopTabPage::GetDockRect() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), QSize(width(), StripHeight()));
}

void CTopTabPage::BeginTabDrag(int index)
{
    if (m_tearOff && GetCount() >= 2 && GetTab(index) != nullptr) {
        m_dragIndex = index;
        grabMouse();
    }
}

void CTopTabPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CTabPageEx::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    for (int i = 0; i < GetCount(); ++i) {
        if (!GetTabRect(i).contains(point)) {
            continue;
        }
        if (i != m_selected) {
            PostSelected(KeyAt(i), GetSelectedKey());  // the owner decides whether to select it
        }
        m_dragPoint = point;
        BeginTabDrag(i);
        break;
    }
    CTabPageEx::mousePressEvent(event);
}

void CTopTabPage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragIndex == kNoTab) {
        int hover = kNoTab;
        HitTest(point, &hover);
        if (hover != m_hover) {
            m_hover = hover;
            update();
        }
        CTabPageEx::mouseMoveEvent(event);
        return;
    }
    const QRect dock = GetDockRect();
    if (QRect(mapFromGlobal(dock.topLeft()), dock.size()).contains(point)) {
        return;
    }
    // Out of the strip: the tab becomes a floating window that goes on moving with the mouse.
    releaseMouse();
    const QPoint cursor = event->globalPosition().toPoint();
    CTab* tab = GetTab(m_dragIndex);
    const int key = tab->key;
    QRect placement = tab->page ? QRect(tab->page->mapToGlobal(QPoint(0, 0)), tab->page->size())
                                : QRect(mapToGlobal(GetPageRect().topLeft()), GetPageRect().size());
    placement.moveTop(cursor.y() - 10);
    tab->rect = placement;
    m_dragIndex = kNoTab;
    m_dragged = FloatTab(key);
    if (m_dragged) {
        m_dragged->ContinueDrag(cursor);
    }
}

void CTopTabPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragIndex != kNoTab) {
        m_dragIndex = kNoTab;
        m_dragged = nullptr;
        releaseMouse();
    }
    CTabPageEx::mouseReleaseEvent(event);
}

void CTopTabPage::leaveEvent(QEvent* event)
{
    if (m_hover != kNoTab) {
        m_hover = kNoTab;
        update();
    }
    CTabPageEx::leaveEvent(event);
}

void CTopTabPage::keyPressEvent(QKeyEvent* event)
{
    // Left and Right ask for the neighbouring tab as a click on it would.
    const int step = event->key() == Qt::Key_Left ? -1 : (event->key() == Qt::Key_Right ? 1 : 0);
    if (step != 0 && GetCount() > 0) {
        const int next = std::clamp(m_selected + step, 0, GetCount() - 1);
        if (next != m_selected) {
            PostSelected(KeyAt(next), GetSelectedKey());
        }
        event->accept();
        return;
    }
    CTabPageEx::keyPressEvent(event);
}
