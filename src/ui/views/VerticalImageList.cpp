#include "ui/views/VerticalImageList.h"

#include "core/Log.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/ImageButton.h"
#include "ui/views/ImageListItem.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QWheelEvent>

#include <set>

namespace {

const char* const kVerticalListTopics[] = {"ITEM_DBL_CLICKED", "ITEM_LBUTTON_CLICKED", "ITEM_RBUTTON_CLICKED",
                                   "REFRESH_BUTTON_CLICKED"};
const int kVerticalListButtonIds[] = {CVerticalImageList::kPrevPageId, CVerticalImageList::kNextPageId,
                          CVerticalImageList::kRefreshId, CVerticalImageList::kFirstPageId,
                          CVerticalImageList::kLastPageId};

// The lists alive now. A container publishes outside its locks, so its callback may still run while a
// list is being destroyed: the callback only touches a list it finds here, under this lock.
std::mutex& LiveVerticalListsLock()
{
    static std::mutex lock;
    return lock;
}
std::set<const void*>& LiveVerticalLists()
{
    static std::set<const void*> lists;
    return lists;
}

QSize VerticalListButtonSize(const CIButton* button)
{
    return button != nullptr ? button->GetImageSize() : QSize(0, 0);
}

}  // namespace

CVerticalImageList::CVerticalImageList(QWidget* parent)
    : QWidget(parent), m_captionHeight(CGlobalLocalInfo::GetInstance().GetFontSize())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pageLabelFont.Set(0, 13, 400, 0xFFFFFF, "Tahoma", 1);
    std::lock_guard<std::mutex> lock(LiveVerticalListsLock());
    LiveVerticalLists().insert(this);
}

CVerticalImageList::~CVerticalImageList()
{
    {
        std::lock_guard<std::mutex> lock(LiveVerticalListsLock());
        LiveVerticalLists().erase(this);
    }
    if (m_container != nullptr) {
        m_container->Unsubscribe(SubscriptionKey());
    }
}

std::string CVerticalImageList::SubscriptionKey() const
{
    // One key per list, so that several lists may watch one container.
    return "VerticalImageList_" + std::to_string(reinterpret_cast<uintptr_t>(this));
}

bool CVerticalImageList::Create(QWidget* parent)
{
    setParent(parent);
    setObjectName(QString::number(kControlId));
    show();
    return true;
}

CIButton* CVerticalImageList::Button(int type) const
{
    return type >= 0 && type < 5 ? m_buttons[type] : nullptr;
}

bool CVerticalImageList::CreateButton(int type, int resourceId, const std::string& toolTip, int stateMask)
{
    if (type < 0 || type >= 5) {
        WriteLog(ZEM_LOG_SITE("CVerticalImageList::CreateButton"), "Unknown button type : %d\n", type);
        return false;
    }
    if (m_buttons[type] != nullptr) {
        return false;
    }
    auto* button = new CIButton(this);
    if (!button->Create(this, kVerticalListButtonIds[type])) {
        delete button;
        return false;
    }
    button->SetBitmap(resourceId, stateMask);
    button->SizeToImage();
    button->SetDrawFocus(false);
    if (!toolTip.empty()) {
        button->SetToolTip(toolTip);
    }
    connect(button, &CIButton::command, this, [this](int id, int code) {
        if (code == CIButton::kCodeReleased) {
            OnCommand(id);
        }
    });
    button->show();
    m_buttons[type] = button;
    return true;
}

bool CVerticalImageList::CreatePageEdit()
{
    if (m_pageEdit != nullptr) {
        return false;
    }
    m_pageEdit = new QLineEdit(this);
    m_pageEdit->setObjectName(QString::number(kPageEditId));
    m_pageEdit->setValidator(new QIntValidator(0, 999999, m_pageEdit));
    m_pageEdit->setAlignment(Qt::AlignCenter);
    m_pageEdit->setFrame(false);
    m_pageEdit->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: none; }")
                                  .arg(ColorFromRef(m_pageEditBackground).name(), ColorFromRef(m_pageEditText).name()));
    connect(m_pageEdit, &QLineEdit::returnPressed, this, &CVerticalImageList::OnPageEntered);
    m_pageEdit->show();
    return true;
}

void CVerticalImageList::UpdateReservedHeights()
{
    if (m_buttons[kPrevPage] != nullptr) {
        m_topReserve = VerticalListButtonSize(m_buttons[kPrevPage]).height() + 1;
    }
    int bottom = VerticalListButtonSize(m_buttons[kNextPage]).height();
    if (m_buttons[kRefresh] != nullptr) {
        bottom += VerticalListButtonSize(m_buttons[kRefresh]).height() + 4;
    }
    if (bottom > 0) {
        m_bottomReserve = bottom;
    }
}

void CVerticalImageList::SetDataContainer(CImageListDataContainer* container)
{
    if (m_container != nullptr) {
        m_container->Unsubscribe(SubscriptionKey());
    }
    m_container = container;
    if (m_container != nullptr) {
        m_container->Subscribe(SubscriptionKey(), &CVerticalImageList::OnDataContainerMessage, this, 0);
    }
}

int32_t CVerticalImageList::NextItemKey()
{
    m_keyCounter = m_keyCounter == INT32_MAX ? 1 : m_keyCounter + 1;
    return m_keyCounter;
}

void CVerticalImageList::Refresh()
{
    UpdateDisplayItemsData();
    UpdatePageCount();
    m_newRecords = false;
    update();
    Publish(kVerticalListTopics[3], 0, 0);
}

void CVerticalImageList::UpdateDisplayItemsData()
{
    if (m_container == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_keys.clear();
    m_records.clear();
    m_container->GetItems(m_keys, m_records);
    for (const int32_t key : m_keys) {
        if (m_records.count(key) == 0) {
            WriteLog(ZEM_LOG_SITE("CVerticalImageList::UpdateDisplayItemsData"), "failed to find the key.. %d\n", key);
        }
    }
}

void CVerticalImageList::UpdatePageCount()
{
    if (m_container == nullptr || m_pageEdit == nullptr) {
        return;
    }
    m_currentPage = 0;
    m_pageEdit->setText("1");
    CalcPageCount();
    ShowPage();
    update();
}

void CVerticalImageList::CalcPageCount()
{
    m_pageCount = 1;
    const size_t records = GetItemCount();
    if (m_itemsPerPage > 0 && records > 0) {
        m_pageCount = static_cast<int>((records + m_itemsPerPage - 1) / m_itemsPerPage);
    }
}

void CVerticalImageList::ShowPage()
{
    if (m_currentPage < 0 || m_container == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_dataLock);
    for (size_t j = 0; j < m_cells.size(); ++j) {
        CImageListItem* cell = m_cells[j];
        cell->ClearContent();
        const size_t i = static_cast<size_t>(m_itemsPerPage) * m_currentPage + j;
        if (i >= m_keys.size()) {
            continue;
        }
        const auto record = m_records.find(m_keys[i]);
        if (record != m_records.end() && record->second) {
            const _LIST_ITEM_DATA& data = *record->second;
            cell->SetKey(data.key);
            cell->SetImage(data.image, data.caption, data.marked != 0);
        }
    }
}

void CVerticalImageList::CalcLayout(int width, int height)
{
    m_cellWidth = width - (2 * m_leftMargin + m_innerMargin);
    m_pictureHeight = static_cast<int>(m_cellWidth * m_pictureRatio) - 4;
    m_cellHeight = m_pictureHeight + m_captionHeight + m_captionGap + m_itemSpacing;
    m_itemsPerPage = 0;
    if (height - m_bottomReserve >= m_topReserve && m_cellHeight > 0) {
        m_itemsPerPage = (height - m_bottomReserve - m_topReserve) / m_cellHeight;
    }
}

void CVerticalImageList::AdjustListItems()
{
    while (static_cast<int>(m_cells.size()) > m_itemsPerPage) {
        delete m_cells.back();
        m_cells.pop_back();
    }
    while (static_cast<int>(m_cells.size()) < m_itemsPerPage) {
        auto* cell = new CImageListItem;
        cell->SetCaptionMargin(m_innerMargin);
        cell->SetCaptionGap(m_captionGap);
        cell->SetPictureRatio(m_pictureRatio);
        cell->Subscribe(&CVerticalImageList::OnListItemMessageRaised, this, 0);
        cell->Create(this, kControlId);
        m_cells.push_back(cell);
    }
}

void CVerticalImageList::PositionItems()
{
    for (size_t i = 0; i < m_cells.size(); ++i) {
        m_cells[i]->setGeometry(m_leftMargin, m_topReserve + static_cast<int>(i) * (m_cellHeight + m_itemSpacing),
                                m_cellWidth, m_cellHeight);
    }
}

void CVerticalImageList::PlaceButtons()
{
    int bottom = height() - 2;
    if (m_buttons[kPrevPage] != nullptr) {
        m_buttons[kPrevPage]->move(0, 0);
    }
    const QSize first = VerticalListButtonSize(m_buttons[kFirstPage]);
    if (m_buttons[kFirstPage] != nullptr) {
        const int x = width() - (first.width() + 2);
        bottom -= first.height();
        m_buttons[kFirstPage]->move(x, bottom);
        const QSize last = VerticalListButtonSize(m_buttons[kLastPage]);
        if (m_buttons[kLastPage] != nullptr) {
            m_buttons[kLastPage]->move(x - last.width() - 7, bottom);
        }
        if (m_buttons[kRefresh] != nullptr) {
            m_buttons[kRefresh]->move(x - last.width() - VerticalListButtonSize(m_buttons[kRefresh]).width() - 14, bottom);
        }
    }
    if (m_pageEdit != nullptr) {
        m_pageEdit->setGeometry(3, bottom + 3, 40, first.height() - 3);
    }
    if (m_buttons[kNextPage] != nullptr) {
        m_buttons[kNextPage]->move(0, bottom - VerticalListButtonSize(m_buttons[kNextPage]).height());
    }
}

void CVerticalImageList::resizeEvent(QResizeEvent*)
{
    if (width() == 0 || height() == 0) {
        return;
    }
    const int oldPerPage = m_itemsPerPage;
    const int oldPage = m_currentPage;
    CalcLayout(width(), height());
    AdjustListItems();
    CalcPageCount();
    PositionItems();
    // The first record shown before stays on the page shown now.
    if (oldPerPage * oldPage > 0 && m_itemsPerPage > 0) {
        m_currentPage = (oldPerPage * oldPage) / m_itemsPerPage;
    }
    ShowPage();
    UpdatePageEdit();
    if (!m_buttonsPlacedByOwner) {
        PlaceButtons();
    }
    update();
}

bool CVerticalImageList::StepPage(bool backwards)
{
    if (backwards) {
        if (m_currentPage == 0) {
            return false;
        }
        --m_currentPage;
        return true;
    }
    if (m_currentPage + 1 >= m_pageCount) {
        return false;
    }
    ++m_currentPage;
    return true;
}

void CVerticalImageList::UpdatePageEdit()
{
    if (m_pageEdit != nullptr) {
        m_pageEdit->setText(QString::number(m_currentPage + 1));
    }
}

void CVerticalImageList::ShowStep(bool changed)
{
    if (changed) {
        ShowPage();
        UpdatePageEdit();
    }
}

void CVerticalImageList::OnCommand(int id)
{
    switch (id) {
    case kPrevPageId:
        ShowStep(StepPage(true));
        break;
    case kNextPageId:
        ShowStep(StepPage(false));
        break;
    case kFirstPageId:
        if (m_currentPage != 0) {
            m_currentPage = 0;
            ShowStep(true);
        }
        break;
    case kLastPageId:
        if (m_currentPage + 1 != m_pageCount) {
            m_currentPage = m_pageCount - 1;
            ShowStep(true);
        }
        break;
    case kRefreshId:
        Refresh();
        break;
    default:
        break;
    }
}

void CVerticalImageList::OnPageEntered()
{
    const int n = m_pageEdit->text().toInt();
    if (n != m_currentPage + 1 && n <= m_pageCount && n > 0) {
        m_currentPage = n - 1;
        ShowPage();
    }
    UpdatePageEdit();
}

void CVerticalImageList::wheelEvent(QWheelEvent* event)
{
    ShowStep(StepPage(event->angleDelta().y() > 0));
    event->accept();
}

uint32_t CVerticalImageList::GetItemCount() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return static_cast<uint32_t>(m_records.size());
}

const char* CVerticalImageList::GetTopicName(int index)
{
    return index >= 0 && index < 4 ? kVerticalListTopics[index] : nullptr;
}

void CVerticalImageList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(m_background));
    if (m_pageEdit != nullptr) {
        const QRect edit = m_pageEdit->geometry();
        const QRect label(edit.right() + 1 + 5, edit.top() + 3, 60, edit.height() + 10);
        m_pageLabelFont.Select(painter);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignTop, QString("/ %1").arg(m_pageCount));
        m_pageLabelFont.Unselect(painter);
    }
    if (m_newRecords && m_buttons[kRefresh] != nullptr) {
        const QRect refresh = m_buttons[kRefresh]->geometry();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(ColorFromRef(m_newRecordsMark));
        painter.setBrush(ColorFromRef(m_newRecordsMark));
        painter.drawEllipse(QRectF(refresh.left() - 5, refresh.top() + 2, 5, 5));
    }
}

void CVerticalImageList::OnDataContainerMessage(const PublishedMessage& message)
{
    if (message.topic != CImageListDataContainer::GetNewItemTopic()) {
        return;
    }
    // Runs on the pushing thread: set the mark and ask the user-interface thread for a repaint.
    std::lock_guard<std::mutex> lock(LiveVerticalListsLock());
    if (LiveVerticalLists().count(message.context) == 0) {
        return;
    }
    auto* list = static_cast<CVerticalImageList*>(message.context);
    list->m_newRecords = true;
    list->m_wayBack.Post([list] { list->update(); });
}

void CVerticalImageList::OnListItemMessageRaised(const PublishedMessage& message)
{
    auto* list = static_cast<CVerticalImageList*>(message.context);
    const std::string& topic = message.topic;
    if (topic == CImageListItem::GetTopicName(0)) {
        list->Publish(kVerticalListTopics[0], message.first, message.second);
        WriteLog(ZEM_LOG_SITE("CVerticalImageList::OnListItemMessageRaised"), "item dbl clicked!");
    } else if (topic == CImageListItem::GetTopicName(2)) {
        list->Publish(kVerticalListTopics[1], message.first, message.second);
        WriteLog(ZEM_LOG_SITE("CVerticalImageList::OnListItemMessageRaised"), "item lbutton clicked!");
    } else if (topic == CImageListItem::GetTopicName(3)) {
        list->m_rightPress = true;
    } else if (topic == CImageListItem::GetTopicName(4) && list->m_rightPress) {
        list->Publish(kVerticalListTopics[2], message.first, message.second);
        WriteLog(ZEM_LOG_SITE("CVerticalImageList::OnListItemMessageRaised"), "item rbutton clicked!");
        list->m_rightPress = false;
    }
}
