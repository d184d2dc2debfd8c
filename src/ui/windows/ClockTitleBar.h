#pragma once
// The skinned title bar of a main window: a logo after the icon, a row of menu buttons along the bottom,
// a main-menu command, an extra button and a running clock in the middle. Menu clicks are announced with
// "MSG_MAINMENU_CLICKED" and "MSG_MENU_CLICKED"; commands of the bar's controls from 20000 up go on to the
// window below (the bar's command signal).

#include "core/MessagePublisher.h"
#include "ui/controls/ClockControl.h"
#include "ui/controls/TitleBar.h"

#include <map>
#include <memory>

class CClockTitleBar : public CTitleBar, public IMessagePublisher {
public:
    static constexpr int kClockId = 1;
    static constexpr const char* kQueryText = "MSG_QUERY_TEXT";
    static constexpr const char* kMainMenuTopic = "MSG_MAINMENU_CLICKED";
    static constexpr const char* kMenuTopic = "MSG_MENU_CLICKED";

    CClockTitleBar();
    ~CClockTitleBar() override;

    bool CreateFromResources(int leftId, int middleId, int rightId, int iconId, int iconCount, const std::string& caption,
                             const CFontSpec* font, QWidget* parent, int style, int minimizeId, int maximizeId,
                             int restoreId, int closeId, int buttonFlags, int id, int inset) override;
    void RepositionButtons(int cx, int cy) override;
    void DrawBar(QPainter& painter) override;
    // The bar less the logo on the left and the menu row at the bottom.
    QRect GetCaptionRect() const override;

    // Set before creation.
    void SetLogo(const ui_util::CBitmapDC& logo) { m_logo = logo; }
    // A menu button of the row (the owner loads its images); commands come as its id.
    CIButton* AddMenuButton(int id);
    CIButton* MenuButton(int id) const;
    // The extra button, at its place right of the icon.
    CIButton* SetExtraButton(int id, const QPoint& offset);
    CClockControl* Clock() const { return m_clock.get(); }
    int CurrentMenu() const { return m_currentMenu; }
    int IconWidth() const { return m_iconWidth; }
    // What a command of the bar's controls does.
    void OnBarCommand(int id, int code);

    bool clockShown = true;
    QPoint clockOffset{0, 0};
    QSize clockSize{220, 24};
    int mainMenuCommand = 0;
    int menuRowHeight = 0;

private:
    ui_util::CBitmapDC m_logo;
    std::unique_ptr<CClockControl> m_clock;
    std::map<int, std::unique_ptr<CIButton>> m_menuButtons;
    std::unique_ptr<CIButton> m_extra;
    QPoint m_extraOffset;
    int m_currentMenu = 0;
    int m_iconWidth = 0;
};
