#pragma once
// A side bar of groups stacked from the top. Each group has a title strip (background image, icon, title
// and image buttons on the right) above one content window of the owner; a collapsible group folds to its
// title strip and unfolds again, and any group can be closed. The first expanded group takes the height
// the others leave. Groups ask for their images and announce their changes through topics beginning
// "GMSG_"; a subscriber may veto an expand or collapse; the bar republishes every group topic.

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The answer to an image query: a skin image (0 for none) and a tool tip.
struct NAVIGATION_IMAGE_QUERY {
    uint32_t imageId = 0;
    std::string text;
};

class CNavigationGroup : public QWidget, public IMessagePublisher {
public:
    static constexpr int kContentId = 1;
    static constexpr int kCloseId = 2;
    static constexpr int kExpandId = 3;
    static constexpr int kFirstExtraId = 4;
    static constexpr int kLastExtraId = 14;
    static constexpr int kDefaultTitleHeight = 23;

    struct ExtraButton {
        uint32_t imageId = 0;
        std::string toolTip;
        uintptr_t user = 0;
    };

    CNavigationGroup();
    ~CNavigationGroup() override;

    // Creates the group window in the parent at the rectangle: queries its images, makes its buttons and
    // places the content window.
    bool Create(QWidget* parent, const QRect& rect);
    // Expands (true) or collapses the group, unless a subscriber vetoes it.
    void Expand(bool expand);
    bool IsExpanded() const { return !collapsible || expanded; }
    // 0 when not shown; the preferred height when expanded; margin + title strip otherwise.
    int GetHeight() const;
    int TitleHeight() const;
    QRect GetTitleRect() const;
    QRect GetContentRect() const;
    void RecalcLayout();
    // What the title buttons' clicks do.
    void OnCommand(int id);
    CIButton* TitleButton(int id) const;
    int ExpandImage() const { return static_cast<int>(m_expandImage); }
    int CollapseImage() const { return static_cast<int>(m_collapseImage); }

    int groupId = 0;
    uint32_t iconImage = 0;
    bool collapsible = false;
    bool expanded = true;
    int expandedHeight = 0;
    std::string title;
    QWidget* content = nullptr;  // the owner's, never deleted here
    int margin = 0;
    int preferredHeight = 100;
    bool shown = false;
    CFontSpec titleFont;
    ColorRef background = 0x2F2F2F;
    std::vector<ExtraButton> extraButtons;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateTitleButton(int id, uint32_t imageId, const std::string& toolTip);
    void Query(const char* topic, NAVIGATION_IMAGE_QUERY& query);

    ui_util::CBitmapDC m_titleImage;
    ui_util::CBitmapDC m_icon;
    std::map<int, std::shared_ptr<CIButton>> m_buttons;
    uint32_t m_expandImage = 0;
    uint32_t m_collapseImage = 0;
    bool m_created = false;
};

class CNavigationBar : public QWidget, public IMessagePublisher {
public:
    CNavigationBar();
    ~CNavigationBar() override;

    bool Create(QWidget* parent, const QRect& rect);
    // Creates the group's window in the bar under its identifier and listens to it.
    bool AddGroup(const std::shared_ptr<CNavigationGroup>& group);
    void RemoveGroup(int groupId);
    void RecalcLayout();
    static void OnGroupMessage(const PublishedMessage& message);

    ColorRef background = 0x262626;
    int spacing = 4;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<int, std::shared_ptr<CNavigationGroup>> m_groups;
};
