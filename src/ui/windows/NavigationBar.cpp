#include "ui/windows/NavigationBar.h"

#include "ui/controls/DrawHelpers.h"

#include <QPainter>

namespace {

constexpr const char* kQueryTitle = "GMSG_QUERY_TITLE_IMAGE";
constexpr const char* kQueryExpand = "GMSG_QUERY_EXPAND_IMAGE";
constexpr const char* kQueryCollapse = "GMSG_QUERY_COLLAPSE_IMAGE";
constexpr const char* kQueryClose = "GMSG_QUERY_CLOSE_IMAGE";
constexpr const char* kBeforeExpand = "GMSG_BEFORE_EXPAND";
constexpr const char* kBeforeCollapse = "GMSG_BEFORE_COLLAPSE";
constexpr const char* kExpanded = "GMSG_EXPANDED";
constexpr const char* kCollapsed = "GMSG_COLLAPSED";
constexpr const char* kClosed = "GMSG_CLOSED";
constexpr const char* kExtraClicked = "GMSG_ETCBUTTON_CLICKED";

}  // namespace

// Group ---------------------------------------------------------------------------------------------------------------

CNavigationGroup::CNavigationGroup()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CNavigationGroup::~CNavigationGroup()
{
    // The content window is the owner's: it must outlive neither its parent nor be deleted with it.
    if (content != nullptr && content->parentWidget() == this) {
        content->setParent(nullptr);
    }
}

int CNavigationGroup::TitleHeight() const
{
    return m_titleImage.IsEmpty() ? kDefaultTitleHeight : m_titleImage.Height();
}

QRect CNavigationGroup::GetTitleRect() const
{
    return QRect(QPoint(margin, margin), QPoint(width() - margin - 1, margin + TitleHeight() - 1));
}

QRect CNavigationGroup::GetContentRect() const
{
    return QRect(QPoint(margin, margin + TitleHeight()), QPoint(width() - margin - 1, height() - margin - 1));
}

int CNavigationGroup::GetHeight() const
{
    if (!shown) {
        return 0;
    }
    return expanded ? preferredHeight : margin + TitleHeight();
}

void CNavigationGroup::Query(const char* topic, NAVIGATION_IMAGE_QUERY& query)
{
    // The text of an earlier answer stays: it is the tool tip of later buttons unless replaced.
    query.imageId = 0;
    Publish(topic, static_cast<uintptr_t>(groupId), reinterpret_cast<uintptr_t>(&query), 0);
}

void CNavigationGroup::CreateTitleButton(int id, uint32_t imageId, const std::string& toolTip)
{
    auto button = std::make_shared<CIButton>();
    button->Create(this, id);
    button->setFocusPolicy(Qt::NoFocus);
    button->SetBitmap(static_cast<int>(imageId), 7);
    button->SizeToImage();
    if (!toolTip.empty()) {
        button->SetToolTip(toolTip);
    }
    connect(button.get(), &CIButton::command, this, [this](int command, int code) {
        if (code == CIButton::kCodeReleased) {
            OnCommand(command);
        }
    });
    button->show();
    m_buttons[id] = button;
}

CIButton* CNavigationGroup::TitleButton(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second.get();
}

bool CNavigationGroup::Create(QWidget* parent, const QRect& rect)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setGeometry(rect);
    shown = true;
    m_created = true;
    NAVIGATION_IMAGE_QUERY query;
    Query(kQueryTitle, query);
    if (query.imageId != 0) {
        m_titleImage.LoadFromResource(static_cast<int>(query.imageId));
    }
    if (iconImage != 0) {
        m_icon.LoadFromResource(static_cast<int>(iconImage));
    }
    if (content != nullptr) {
        content->setParent(this);
        content->setProperty("controlId", kContentId);
        content->setGeometry(GetContentRect());
        content->setVisible(IsExpanded());
    }
    for (size_t i = 0; i < extraButtons.size(); ++i) {
        CreateTitleButton(kFirstExtraId + static_cast<int>(i), extraButtons[i].imageId, extraButtons[i].toolTip);
    }
    if (collapsible) {
        Query(kQueryExpand, query);
        if (query.imageId != 0) {
            CreateTitleButton(kExpandId, query.imageId, query.text);
            m_expandImage = query.imageId;
        }
        Query(kQueryCollapse, query);
        m_collapseImage = query.imageId;
    }
    Query(kQueryClose, query);
    if (query.imageId != 0) {
        CreateTitleButton(kCloseId, query.imageId, query.text);
    }
    if (IsExpanded()) {
        RecalcLayout();
    } else {
        expandedHeight = height();
        resize(width(), margin + TitleHeight());
    }
    show();
    return true;
}

void CNavigationGroup::RecalcLayout()
{
    if (IsExpanded() && content != nullptr && content->parentWidget() == this) {
        content->setGeometry(GetContentRect());
    }
    const QRect title = GetTitleRect();
    int edge = title.left() + title.width() - 3;
    for (const auto& [id, button] : m_buttons) {
        const QSize size = button->GetImageSize();
        button->setGeometry(edge - size.width(), title.top() + (title.height() - size.height()) / 2, size.width(),
                            size.height());
        edge -= size.width() + 3;
    }
}

void CNavigationGroup::Expand(bool expand)
{
    if (expand == expanded) {
        return;
    }
    if (m_created) {
        int32_t cancel = 0;
        Publish(expand ? kBeforeExpand : kBeforeCollapse, static_cast<uintptr_t>(groupId),
                reinterpret_cast<uintptr_t>(&cancel), 0);
        if (cancel != 0) {
            return;
        }
    }
    expanded = expand;
    if (!m_created) {
        return;
    }
    CIButton* toggle = TitleButton(kExpandId);
    if (expand) {
        if (toggle != nullptr) {
            toggle->SetBitmap(static_cast<int>(m_expandImage), 7);
        }
        if (content != nullptr) {
            content->show();
        }
        resize(width(), expandedHeight);
        Publish(kExpanded, static_cast<uintptr_t>(groupId), 0, 0);
    } else {
        if (toggle != nullptr) {
            toggle->SetBitmap(static_cast<int>(m_collapseImage), 7);
        }
        if (content != nullptr) {
            content->hide();
        }
        expandedHeight = height();
        resize(width(), 2 * margin + TitleHeight());
        Publish(kCollapsed, static_cast<uintptr_t>(groupId), 0, 0);
    }
}

void CNavigationGroup::OnCommand(int id)
{
    if (id == kCloseId) {
        shown = false;
        hide();
        Publish(kClosed, static_cast<uintptr_t>(groupId), 0, 0);
    } else if (id == kExpandId) {
        Expand(!expanded);
    } else if (id >= kFirstExtraId && id <= kLastExtraId) {
        const size_t position = static_cast<size_t>(id - kFirstExtraId);
        if (position < extraButtons.size()) {
            Publish(kExtraClicked, static_cast<uintptr_t>(groupId), extraButtons[position].user, 0);
        }
    }
}

void CNavigationGroup::resizeEvent(QResizeEvent*)
{
    if (shown) {
        RecalcLayout();
    }
}

void CNavigationGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(background));
    const QRect title = GetTitleRect();
    if (!m_titleImage.IsEmpty()) {
        m_titleImage.Stretch(painter, title);
    }
    int textLeft = title.left() + 3;
    if (iconImage != 0 && !m_icon.IsEmpty()) {
        m_icon.Draw(painter, title.left() + 3, title.top() + (title.height() - m_icon.Height()) / 2);
        textLeft = title.left() + m_icon.Width() + 6;
    }
    if (!title.isEmpty() && !this->title.empty()) {
        DrawTextWithFont(painter, QRect(QPoint(textLeft, title.top()), title.bottomRight()), titleFont, this->title,
                         DT_VCENTER | DT_SINGLELINE);
    }
}

// Bar -----------------------------------------------------------------------------------------------------------------

CNavigationBar::CNavigationBar()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CNavigationBar::~CNavigationBar()
{
    for (auto& [id, group] : m_groups) {
        group->Unsubscribe(&CNavigationBar::OnGroupMessage);
        group->setParent(nullptr);
    }
}

bool CNavigationBar::Create(QWidget* parent, const QRect& rect)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setGeometry(rect);
    show();
    return true;
}

bool CNavigationBar::AddGroup(const std::shared_ptr<CNavigationGroup>& group)
{
    if (!group || m_groups.count(group->groupId) != 0) {
        return false;
    }
    group->Subscribe(&CNavigationBar::OnGroupMessage, this, 0);
    if (!group->Create(this, QRect(spacing, 0, std::max(0, width() - 2 * spacing), group->preferredHeight))) {
        group->Unsubscribe(&CNavigationBar::OnGroupMessage);
        return false;
    }
    m_groups[group->groupId] = group;
    RecalcLayout();
    return true;
}

void CNavigationBar::RemoveGroup(int groupId)
{
    const auto it = m_groups.find(groupId);
    if (it == m_groups.end()) {
        return;
    }
    it->second->Unsubscribe(&CNavigationBar::OnGroupMessage);
    it->second->hide();
    it->second->setParent(nullptr);
    m_groups.erase(it);
    RecalcLayout();
}

void CNavigationBar::RecalcLayout()
{
    if (m_groups.empty()) {
        return;
    }
    const int s = spacing;
    int sum = 0;
    CNavigationGroup* filling = nullptr;
    for (const auto& [id, group] : m_groups) {
        if (!group->shown) {
            continue;
        }
        // The bar reads the expanded field itself: a group that cannot fold but is marked folded lays out
        // like a folded one.
        if (!group->expanded) {
            sum += group->margin + group->TitleHeight() + s;
        } else if (filling == nullptr) {
            filling = group.get();
        } else {
            sum += s + group->preferredHeight;
        }
    }
    const int w = width();
    const int h = height();
    int y = 0;
    for (const auto& [id, group] : m_groups) {
        if (!group->shown) {
            continue;
        }
        if (group.get() == filling) {
            group->setGeometry(s, y, w - 2 * s, h - s - sum);
            y += h - sum;
        } else {
            const int height = group->expanded ? group->preferredHeight : group->margin + group->TitleHeight();
            group->setGeometry(s, y, w - 2 * s, height);
            y += height + s;
        }
    }
}

void CNavigationBar::OnGroupMessage(const PublishedMessage& message)
{
    auto* bar = static_cast<CNavigationBar*>(message.context);
    if (message.topic == kClosed || message.topic == kExpanded || message.topic == kCollapsed) {
        bar->RecalcLayout();
    }
    bar->Publish(message.topic, message.first, message.second, 0);
}

void CNavigationBar::resizeEvent(QResizeEvent*)
{
    RecalcLayout();
}

void CNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(background));
}
