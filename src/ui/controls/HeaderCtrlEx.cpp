#include "ui/controls/HeaderCtrlEx.h"

#include "ui/controls/DrawHelpers.h"
#include "ui/controls/SkinIds.h"

#include <QFontMetrics>

#include <algorithm>
#include <QPaintEvent>
#include <QPainter>


CHeaderCtrlEx::CHeaderCtrlEx(const CFontSpec* font, const std::vector<uint32_t>& columnImages, uintptr_t user,
                             QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_images(columnImages), m_user(user)
{
    m_font.Set(0, 11, 400, 0x333333, "Tahoma", DT_CENTER);
    if (font != nullptr) {
        m_font.Set(font->style, font->height, font->weight, font->colour, font->face, font->format);
    }
    m_background.LoadFromResource(skin::kListHeaderBackground);
    m_divider.LoadFromResource(skin::kListHeaderDivider);
    setFont(m_font.GetFont());
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    if (!m_background.IsEmpty()) {
        // The list's rows start right under the skin bar.
        setFixedHeight(m_background.Height());
    }
}

int CHeaderCtrlEx::BarHeight() const
{
    return m_background.IsEmpty() ? QHeaderView::sizeHint().height() : m_background.Height();
}

void CHeaderCtrlEx::SetDarkLook(ColorRef background, ColorRef line, ColorRef text)
{
    m_dark = true;
    m_darkBackground = background;
    m_darkLine = line;
    m_font.Set(m_font.style, m_font.height, m_font.weight, text, m_font.face, m_font.format);
    viewport()->update();
}

QSize CHeaderCtrlEx::sizeHint() const
{
    return QSize(QHeaderView::sizeHint().width(), BarHeight());
}

void CHeaderCtrlEx::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect bar = viewport()->rect();
    if (m_dark) {
        PatFillRect(painter, m_darkBackground, bar);
        PatFillRect(painter, m_darkLine, QRect(0, bar.height() - 1, bar.width(), 1));
    } else if (m_background.IsEmpty()) {
        painter.fillRect(bar, palette().button());
    } else {
        m_background.Stretch(painter, QRect(0, 0, bar.width(), m_background.Height()));
    }
    for (int visual = 0; visual < count(); ++visual) {
        const int column = logicalIndex(visual);
        if (column < 0 || isSectionHidden(column)) {
            continue;
        }
        const QRect item(sectionViewportPosition(column), 0, sectionSize(column), bar.height());
        if (item.intersects(event->rect())) {
            PaintItem(painter, column, item);
        }
    }
}

void CHeaderCtrlEx::PaintItem(QPainter& painter, int column, const QRect& item)
{
    if (m_dark) {
        PatFillRect(painter, m_darkLine, QRect(item.left() + item.width() - 1, 3, 1, std::max(0, item.height() - 6)));
    } else if (!m_divider.IsEmpty()) {
        m_divider.Draw(painter, item.left() + item.width() - m_divider.Width() / 2, 0);
    }
    painter.save();
    const QFont& font = m_font.GetFont();
    painter.setFont(font);
    painter.setPen(m_font.Color());
    if (m_painter != nullptr && m_painter(painter, 0, column, item, font, m_user) != 0) {
        painter.restore();
        return;
    }
    const QString title = model() != nullptr ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    const ui_util::CBitmapDC* image = nullptr;
    if (static_cast<size_t>(column) < m_images.size() && m_images[static_cast<size_t>(column)] != 0) {
        const uint32_t id = m_images[static_cast<size_t>(column)];
        auto found = m_imageCache.find(id);
        if (found == m_imageCache.end()) {
            found = m_imageCache.emplace(id, ui_util::CBitmapDC(static_cast<int>(id))).first;
        }
        if (!found->second.IsEmpty()) {
            image = &found->second;
        }
    }
    if (image != nullptr) {
        const int titleWidth = QFontMetrics(font).horizontalAdvance(title);
        const int span = titleWidth + image->Width() + 5;
        const int x = item.left() + (item.width() - span) / 2;
        image->Draw(painter, x, item.top() + (item.height() - image->Height()) / 2);
        const int textLeft = x + image->Width() + 5;
        const QRect text(textLeft, item.top(), item.left() + item.width() - textLeft, item.height());
        DrawFormattedText(painter, text, title, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    } else {
        DrawFormattedText(painter, item, title, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    painter.restore();
}
