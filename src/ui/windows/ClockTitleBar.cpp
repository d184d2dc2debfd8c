#include "ui/windows/ClockTitleBar.h"

#include <QPainter>

CClockTitleBar::CClockTitleBar() = default;

CClockTitleBar::~CClockTitleBar() = default;

bool CClockTitleBar::CreateFromResources(int leftId, int middleId, int rightId, int iconId, int iconCount,
                                         const std::string& caption, const CFontSpec* font, QWidget* parent, int style,
                                         int minimizeId, int maximizeId, int restoreId, int closeId, int buttonFlags,
                                         int id, int inset)
{
    ui_util::CBitmapDC icon;
    m_iconWidth = iconId != 0 && icon.LoadFromResource(iconId) ? icon.Width() / std::max(1, iconCount) : 0;
    if (!CTitleBar::CreateFromResources(leftId, middleId, rightId, iconId, iconCount, caption, font, parent, style,
                                        minimizeId, maximizeId, restoreId, closeId, buttonFlags, id, inset)) {
        return false;
    }
    if (clockShown) {
        m_clock = std::make_unique<CClockControl>();
        m_clock->SetDefaultStyle();
        std::string am;
        std::string pm;
        Publish(kQueryText, reinterpret_cast<uintptr_t>("AM"), reinterpret_cast<uintptr_t>(&am));
        Publish(kQueryText, reinterpret_cast<uintptr_t>("PM"), reinterpret_cast<uintptr_t>(&pm));
        m_clock->SetAmPmTexts(am, pm);
        m_clock->setParent(this);
        m_clock->setProperty("controlId", kClockId);
        m_clock->SetTransparent(true);
        m_clock->show();
        m_clock->StartClock();
    }
    RepositionButtons(0, 0);
    return true;
}

CIButton* CClockTitleBar::AddMenuButton(int id)
{
    auto button = std::make_unique<CIButton>();
    button->Create(this, id);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button.get(), &CIButton::command, this, [this](int command, int code) {
        if (code == CIButton::kCodeReleased) {
            OnBarCommand(command, code);
        }
    });
    CIButton* raw = button.get();
    m_menuButtons[id] = std::move(button);
    return raw;
}

CIButton* CClockTitleBar::MenuButton(int id) const
{
    const auto it = m_menuButtons.find(id);
    return it == m_menuButtons.end() ? nullptr : it->second.get();
}

CIButton* CClockTitleBar::SetExtraButton(int id, const QPoint& offset)
{
    m_extra = std::make_unique<CIButton>();
    m_extra->Create(this, id);
    m_extra->setFocusPolicy(Qt::NoFocus);
    m_extraOffset = offset;
    connect(m_extra.get(), &CIButton::command, this, [this](int command, int code) {
        if (code == CIButton::kCodeReleased) {
            OnBarCommand(command, code);
        }
    });
    return m_extra.get();
}

QRect CClockTitleBar::GetCaptionRect() const
{
    QRect area = rect();
    if (!m_logo.IsEmpty()) {
        area.setLeft(area.left() + m_logo.Width());
    }
    area.setBottom(area.bottom() - menuRowHeight);
    return area;
}

void CClockTitleBar::RepositionButtons(int cx, int cy)
{
    CTitleBar::RepositionButtons(cx, cy);
    if (m_extra) {
        m_extra->setGeometry(QRect(QPoint(m_iconWidth + m_extraOffset.x(), m_extraOffset.y()), m_extra->GetImageSize()));
    }
    const QRect text = GetCaptionRect();
    if (m_clock) {
        m_clock->setGeometry(QRect(QPoint(text.left() + (text.width() - clockSize.width()) / 2 + clockOffset.x(),
                                          text.top() + (text.height() - clockSize.height()) / 2 + clockOffset.y()),
                                   clockSize));
    }
    int x = m_logo.IsEmpty() ? 0 : m_logo.Width();
    const int rowTop = height() - menuRowHeight;
    for (const auto& [id, button] : m_menuButtons) {
        const QSize size = button->GetImageSize();
        button->setGeometry(x, rowTop + (menuRowHeight - size.height()) / 2, size.width(), size.height());
        x += size.width() + 6;
    }
}

void CClockTitleBar::DrawBar(QPainter& painter)
{
    CTitleBar::DrawBar(painter);
    if (!m_logo.IsEmpty()) {
        m_logo.Draw(painter, m_iconWidth, 0);
    }
}

void CClockTitleBar::OnBarCommand(int id, int code)
{
    if (mainMenuCommand != 0 && id == mainMenuCommand) {
        Publish(kMainMenuTopic, static_cast<uintptr_t>(id), 0);
    }
    if (m_menuButtons.count(id) != 0) {
        m_currentMenu = id;
        Publish(kMenuTopic, static_cast<uintptr_t>(id), 0);
    }
    // The window below has the commands of 20000 and up.
    if (id >= kFirstExtraCommand) {
        emit command(id, code);
    }
}
