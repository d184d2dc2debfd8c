#include "eventmonitor/clientarea/ThumbnailPanel.h"

#include "core/Log.h"
#include "core/MessagePublisher.h"
#include "eventmonitor/clientarea/EventMonitorSkin.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"
#include "ui/views/ImageListItem.h"
#include "ui/views/VerticalImageList.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace {

// The page buttons: the list's button type, caption text, bitmap.
struct PageButton {
    int type;
    int text;
    int bitmap;
};
constexpr PageButton kPageButtons[] = {
    {CVerticalImageList::kPrevPage, 122, 237}, {CVerticalImageList::kNextPage, 123, 238},
    {CVerticalImageList::kFirstPage, 124, 239}, {CVerticalImageList::kLastPage, 125, 240},
    {CVerticalImageList::kRefresh, 126, 241},
};
constexpr int kButtonGap = 2;
constexpr int kPageFieldWidth = 40;

}  // namespace

CThumbnailPanel::CThumbnailPanel(CThumbnailStrip& strip, QWidget* parent) : QWidget(parent), m_strip(strip)
{
    InitEventMonitorSkin();
}

CThumbnailPanel::~CThumbnailPanel()
{
    m_strip.SetChangeCallback(nullptr);
    // The list unsubscribes from the container as it goes, so it goes first, while the container is whole;
    // then the container's lists are emptied.
    delete m_list;
    m_list = nullptr;
    m_container.Clear();
}

bool CThumbnailPanel::Create(QWidget* parent)
{
    setParent(parent);
    setObjectName(QString::number(kPaneId));
    m_list = new CVerticalImageList;
    m_list->Create(this);
    // The pane keeps its two-column button rows.
    m_list->SetButtonsPlacedByOwner(true);
    for (const PageButton& entry : kPageButtons) {
        if (!m_list->CreateButton(entry.type, entry.bitmap, std::string(), 7)) {
            return false;
        }
        CFontSpec font;
        font.Set(0, 12, 400, 0xCCCCCC, "Tahoma", 37);
        m_list->Button(entry.type)
            ->SetCaptionWithFont(font, LangText(entry.text), 0xCCCCCC, 0xFFFFFF, 0xFFFFFF, 0x787878);
    }
    m_list->CreatePageEdit();
    m_list->UpdateReservedHeights();
    m_list->SetDataContainer(&m_container);
    m_list->Subscribe(&CThumbnailPanel::OnListMessage, this, 0);
    // The strip changes on the user-interface thread; the pane follows at the next turn of the event loop.
    QPointer<CThumbnailPanel> self(this);
    m_strip.SetChangeCallback([self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self) {
                    self->Refresh();
                }
            },
            Qt::QueuedConnection);
    });
    show();
    Refresh();
    return true;
}

void CThumbnailPanel::Refresh()
{
    m_items = m_strip.GetItems();
    m_container.Clear();
    for (const ImageListItemData& item : m_items) {
        auto record = std::make_shared<_LIST_ITEM_DATA>();
        record->key = item.m_nItemID;
        if (item.m_pImage) {
            record->SetImage(QByteArray(item.m_pImage->data(), static_cast<qsizetype>(item.m_pImage->size())));
        }
        record->caption = item.m_strCaption;
        m_container.PushBack(record);
    }
    if (m_list != nullptr) {
        m_list->Refresh();
    }
}

void CThumbnailPanel::UpdatePageCount()
{
    if (m_list != nullptr) {
        m_list->CalcPageCount();
    }
}

int CThumbnailPanel::GetPageCount() const
{
    return m_list != nullptr ? m_list->GetPageCount() : 1;
}

int CThumbnailPanel::GetCurrentPage() const
{
    return m_list != nullptr ? m_list->GetCurrentPage() : 0;
}

int CThumbnailPanel::GetItemsPerPage() const
{
    return m_list != nullptr ? m_list->GetItemsPerPage() : 0;
}

std::vector<ImageListItemData> CThumbnailPanel::GetPageItems() const
{
    std::vector<ImageListItemData> page;
    if (m_list == nullptr) {
        return page;
    }
    for (const CImageListItem* cell : m_list->Cells()) {
        const auto item = std::find_if(m_items.begin(), m_items.end(), [cell](const ImageListItemData& data) {
            return data.m_nItemID == cell->GetKey();
        });
        if (cell->GetKey() != -1 && item != m_items.end()) {
            page.push_back(*item);
        }
    }
    return page;
}

void CThumbnailPanel::OnListMessage(const PublishedMessage& message)
{
    if (message.topic == CVerticalImageList::GetTopicName(0)) {
        WriteLog(ZEM_LOG_SITE("CThumbnailPanel::OnImageListEventRaised"), "ThumnailPanel Double Clicked\n");
    } else if (message.topic == CVerticalImageList::GetTopicName(2)) {
        WriteLog(ZEM_LOG_SITE("CThumbnailPanel::OnImageListEventRaised"), "ThumnailPanel RButton Clicked\n");
    }
}

void CThumbnailPanel::resizeEvent(QResizeEvent*)
{
    if (m_list == nullptr) {
        return;
    }
    m_list->setGeometry(rect());
    CIButton* up = m_list->Button(CVerticalImageList::kPrevPage);
    CIButton* down = m_list->Button(CVerticalImageList::kNextPage);
    CIButton* first = m_list->Button(CVerticalImageList::kFirstPage);
    CIButton* last = m_list->Button(CVerticalImageList::kLastPage);
    CIButton* refresh = m_list->Button(CVerticalImageList::kRefresh);
    if (up == nullptr || down == nullptr || first == nullptr || last == nullptr || refresh == nullptr) {
        return;
    }
    const int w = width();
    const int half = (w - kButtonGap) / 2;
    first->setGeometry(0, 0, half, up->GetImageSize().height());
    up->setGeometry(half + kButtonGap, 0, w - half - kButtonGap, up->GetImageSize().height());
    const int bottomRow = height() - refresh->GetImageSize().height() - 2;
    const int downRow = bottomRow - down->GetImageSize().height() - 2;
    down->setGeometry(0, downRow, half, down->GetImageSize().height());
    last->setGeometry(half + kButtonGap, downRow, w - half - kButtonGap, down->GetImageSize().height());
    refresh->setGeometry(0, bottomRow, half, refresh->GetImageSize().height());
    // The page number with the page count painted beside it.
    m_list->PageEdit()->setGeometry(half + kButtonGap, bottomRow, kPageFieldWidth, refresh->GetImageSize().height());
    m_list->update();
}
