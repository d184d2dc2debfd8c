#include "eventmonitor/clientarea/ThumbnailPanel.h"

#include "core/Log.h"
#include "eventmonitor/clientarea/EventMonitorSkin.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

// The page buttons: id, caption text, bitmap.
struct PageButton {
    int id;
    int text;
    int bitmap;
};
constexpr PageButton kPageButtons[] = {
    {10001, 122, 237}, {10002, 123, 238}, {10004, 124, 239}, {10005, 125, 240}, {10003, 126, 241},
};
constexpr int kPageFieldId = 10006;
constexpr int kButtonGap = 2;

}  // namespace

CThumbnailPanel::CThumbnailPanel(CThumbnailStrip& strip, QWidget* parent) : QWidget(parent), m_strip(strip)
{
    InitEventMonitorSkin();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CThumbnailPanel::~CThumbnailPanel()
{
    m_strip.SetChangeCallback(nullptr);
}

bool CThumbnailPanel::Create(QWidget* parent)
{
    setParent(parent);
    setObjectName(QString::number(kPaneId));
    for (const PageButton& entry : kPageButtons) {
        auto button = std::make_unique<CIButton>();
        if (!button->Create(this, entry.id)) {
            return false;
        }
        button->SetBitmap(entry.bitmap, 7);
        button->SizeToImage();
        CFontSpec font;
        font.Set(0, 12, 400, 0xCCCCCC, "Tahoma", 37);
        button->SetCaptionWithFont(font, LangText(entry.text), 0xCCCCCC, 0xFFFFFF, 0xFFFFFF, 0x787878);
        connect(button.get(), &CIButton::command, this, [this](int id, int code) {
            if (code == CIButton::kCodeReleased) {
                OnButton(id);
            }
        });
        m_buttons.push_back(std::move(button));
    }
    m_pageField = new QLineEdit(this);
    m_pageField->setObjectName(QString::number(kPageFieldId));
    m_pageField->setAlignment(Qt::AlignCenter);
    m_pageField->setStyleSheet("QLineEdit { background: #1E1E1E; color: #CCCCCC; border: 1px solid #3E3E3E; }");
    connect(m_pageField, &QLineEdit::returnPressed, this, [this] { ShowPage(m_pageField->text().toInt() - 1); });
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

QRect CThumbnailPanel::ListRect() const
{
    const int top = m_buttons.empty() ? 0 : m_buttons[0]->GetImageSize().height() + 1;
    const int bottom = m_buttons.size() < 5 ? 0
                                            : m_buttons[1]->GetImageSize().height() +
                                                  m_buttons[4]->GetImageSize().height() + 4;
    return QRect(0, top, width(), std::max(0, height() - top - bottom));
}

int CThumbnailPanel::GetItemsPerPage() const
{
    return std::max(1, ListRect().height() / kItemHeight);
}

void CThumbnailPanel::Refresh()
{
    m_items = m_strip.GetItems();
    std::map<int32_t, QImage> kept;
    for (const ImageListItemData& item : m_items) {
        auto it = m_pictures.find(item.m_nItemID);
        if (it != m_pictures.end()) {
            kept.insert(*it);
        }
    }
    m_pictures.swap(kept);
    UpdatePageCount();
    ShowPage(0);
}

void CThumbnailPanel::UpdatePageCount()
{
    const int perPage = GetItemsPerPage();
    m_pageCount = std::max(1, static_cast<int>((m_items.size() + perPage - 1) / perPage));
    m_page = std::clamp(m_page, 0, m_pageCount - 1);
}

void CThumbnailPanel::ShowPage(int page)
{
    m_page = std::clamp(page, 0, m_pageCount - 1);
    if (m_pageField != nullptr) {
        m_pageField->setText(QString("%1 / %2").arg(m_page + 1).arg(m_pageCount));
    }
    update();
}

void CThumbnailPanel::OnButton(int id)
{
    switch (id) {
    case 10001:
        ShowPage(m_page - 1);
        break;
    case 10002:
        ShowPage(m_page + 1);
        break;
    case 10004:
        ShowPage(0);
        break;
    case 10005:
        ShowPage(m_pageCount - 1);
        break;
    default:
        Refresh();
        break;
    }
}

std::vector<ImageListItemData> CThumbnailPanel::GetPageItems() const
{
    const size_t perPage = static_cast<size_t>(GetItemsPerPage());
    const size_t first = static_cast<size_t>(m_page) * perPage;
    std::vector<ImageListItemData> page;
    for (size_t i = first; i < m_items.size() && i < first + perPage; ++i) {
        page.push_back(m_items[i]);
    }
    return page;
}

const QImage& CThumbnailPanel::PictureOf(const ImageListItemData& item)
{
    auto it = m_pictures.find(item.m_nItemID);
    if (it == m_pictures.end()) {
        QImage picture;
        if (item.m_pImage) {
            picture.loadFromData(reinterpret_cast<const uchar*>(item.m_pImage->data()),
                                 static_cast<int>(item.m_pImage->size()));
        }
        it = m_pictures.emplace(item.m_nItemID, picture).first;
    }
    return it->second;
}

void CThumbnailPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x28, 0x28, 0x28));
    const QRect list = ListRect();
    int y = list.top();
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    for (const ImageListItemData& item : GetPageItems()) {
        const QRect cell(list.left() + 6, y + 4, list.width() - 12, kItemHeight - 8);
        const QRect picture(cell.left(), cell.top(), cell.width(), cell.height() - 20);
        painter.fillRect(cell, QColor(0x1E, 0x1E, 0x1E));
        const QImage& image = PictureOf(item);
        if (!image.isNull()) {
            const QImage scaled = image.scaled(picture.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(picture.left() + (picture.width() - scaled.width()) / 2,
                              picture.top() + (picture.height() - scaled.height()) / 2, scaled);
        } else {
            painter.setPen(QColor(0x5A, 0x5A, 0x5A));
            painter.drawRect(picture.adjusted(0, 0, -1, -1));
        }
        // The caption's line shows what stands behind "| ": the camera; the rule name is above it.
        const QString caption = QString::fromStdString(item.m_strCaption);
        const int bar = caption.indexOf("| ");
        const QString rule = bar >= 0 ? caption.left(bar).trimmed() : caption;
        const QString camera = bar >= 0 ? caption.mid(bar + 2) : QString();
        painter.setPen(QColor(0xCC, 0xCC, 0xCC));
        const QRect text(cell.left() + 2, cell.bottom() - 19, cell.width() - 4, 18);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(camera, Qt::ElideRight, text.width() / 2));
        painter.setPen(QColor(0xFF, 0xC8, 0x3C));
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(rule, Qt::ElideRight, text.width() / 2));
        y += kItemHeight;
    }
}

void CThumbnailPanel::resizeEvent(QResizeEvent*)
{
    if (m_buttons.size() == 5) {
        const int w = width();
        CIButton& up = *m_buttons[0];
        CIButton& down = *m_buttons[1];
        CIButton& first = *m_buttons[2];
        CIButton& last = *m_buttons[3];
        CIButton& refresh = *m_buttons[4];
        const int half = (w - kButtonGap) / 2;
        first.setGeometry(0, 0, half, up.GetImageSize().height());
        up.setGeometry(half + kButtonGap, 0, w - half - kButtonGap, up.GetImageSize().height());
        const int bottomRow = height() - refresh.GetImageSize().height() - 2;
        const int downRow = bottomRow - down.GetImageSize().height() - 2;
        down.setGeometry(0, downRow, half, down.GetImageSize().height());
        last.setGeometry(half + kButtonGap, downRow, w - half - kButtonGap, down.GetImageSize().height());
        refresh.setGeometry(0, bottomRow, half, refresh.GetImageSize().height());
        if (m_pageField != nullptr) {
            m_pageField->setGeometry(half + kButtonGap, bottomRow, w - half - kButtonGap, refresh.GetImageSize().height());
        }
    }
    UpdatePageCount();
    ShowPage(m_page);
}

void CThumbnailPanel::mouseDoubleClickEvent(QMouseEvent*)
{
    WriteLog(ZEM_LOG_SITE("CThumbnailPanel::OnImageListEventRaised"), "ThumnailPanel Double Clicked\n");
}

void CThumbnailPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        WriteLog(ZEM_LOG_SITE("CThumbnailPanel::OnImageListEventRaised"), "ThumnailPanel RButton Clicked\n");
    }
}

