#include "ui/controls/TabPage.h"
#include "ui/controls/SkinIds.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using uitest::SendMouse;

class TabPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(800, 400);
        m_window.move(50, 50);
        m_page = new CTopTabPage(&m_window);
        m_page->setGeometry(0, 0, 800, 400);
        QObject::connect(m_page, &CBaseTabPage::tabSelected, [this](int key, int previous) {
            m_log.push_back("selected " + std::to_string(key) + " " + std::to_string(previous));
        });
        QObject::connect(m_page, &CBaseTabPage::tabRemoved, [this](int key, const QString& title) {
            m_log.push_back("removed " + std::to_string(key) + " " + title.toStdString());
        });
        QObject::connect(m_page, &CBaseTabPage::tabFloated,
                         [this](int key) { m_log.push_back("floated " + std::to_string(key)); });
        QObject::connect(m_page, &CBaseTabPage::tabDocked, [this](int key, int previous) {
            m_log.push_back("docked " + std::to_string(key) + " " + std::to_string(previous));
        });
        for (int key = 1; key <= 3; ++key) {
            m_pages.push_back(new QWidget);
            m_page->AddTab(key * 10, "Camera " + std::to_string(key), m_pages.back());
        }
        m_window.show();
        uitest::Flush();
        m_log.clear();
    }

    std::vector<int> Keys() const
    {
        std::vector<int> keys;
        for (int i = 0; i < m_page->GetCount(); ++i) {
            keys.push_back(m_page->GetTab(i)->key);
        }
        return keys;
    }

    QPoint TabCentre(int index) const { return m_page->mapToGlobal(m_page->GetTabRect(index).center()); }

    QWidget m_window;
    CTopTabPage* m_page = nullptr;
    std::vector<QWidget*> m_pages;
    std::vector<std::string> m_log;
};

TEST_F(TabPageFixture, AddingSelectsTheNewTabAndShowsItsPage)
{
    EXPECT_EQ(Keys(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(m_page->GetSelectedKey(), 30);
    EXPECT_TRUE(m_pages[2]->isVisible());
    EXPECT_FALSE(m_pages[0]->isVisible());
    EXPECT_EQ(m_pages[2]->geometry(), m_page->GetPageRect());
    EXPECT_EQ(m_page->GetPageRect().top(), m_page->StripHeight());
    // Tabs lie edge to edge with the separator between them.
    const int separator = ui_util::CBitmapDC(skin::kTabSeparator).Width();
    EXPECT_EQ(m_page->GetTabRect(1).left(), m_page->GetTab(0)->width + separator);
}

TEST_F(TabPageFixture, AClickOnAnotherTabAsksForItsSelection)
{
    QTest::mouseClick(m_page, Qt::LeftButton, {}, m_page->GetTabRect(0).center());
    QTest::mouseClick(m_page, Qt::LeftButton, {}, m_page->GetTabRect(2).center());  // the selected one
    uitest::Flush();
    EXPECT_EQ(m_log, (std::vector<std::string>{"selected 10 30"}));
    EXPECT_EQ(m_page->GetSelectedKey(), 30);  // the owner selects

    m_page->SelectTab(10, true);
    uitest::Flush();
    EXPECT_EQ(m_page->GetSelectedKey(), 10);
    EXPECT_TRUE(m_pages[0]->isVisible());
    EXPECT_FALSE(m_pages[2]->isVisible());
}

TEST_F(TabPageFixture, TheCloseButtonRemovesTheSelectedTabByKey)
{
    m_page->SelectTab(20, false);
    ASSERT_NE(m_page->CloseButton(), nullptr);
    EXPECT_TRUE(m_page->CloseButton()->isVisible());
    const QRect close = m_page->CloseButton()->geometry();
    EXPECT_TRUE(m_page->GetTabRect(1).contains(close.center()));
    QTest::mouseClick(m_page->CloseButton(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(uitest::WaitFor([&] { return m_page->GetCount() == 2; }));
    uitest::Flush();
    EXPECT_EQ(Keys(), (std::vector<int>{10, 30}));
    EXPECT_EQ(m_page->GetSelectedKey(), 10);
    EXPECT_EQ(m_log, (std::vector<std::string>{"removed 20 Camera 2", "selected 10 20"}));

    // A no-close tab stays.
    m_page->AddNoCloseKey(10);
    QTest::mouseClick(m_page->CloseButton(), Qt::LeftButton, {}, QPoint(3, 3));
    uitest::Flush();
    EXPECT_EQ(m_page->GetCount(), 2);
}

TEST_F(TabPageFixture, RemovingTheOnlyTabLeavesNoSelection)
{
    m_page->RemoveTab(10, true);
    m_page->RemoveTab(20, true);
    m_page->RemoveTab(30, true);
    EXPECT_EQ(m_page->GetCount(), 0);
    EXPECT_EQ(m_page->GetSelectedIndex(), CBaseTabPage::kNoTab);
    EXPECT_FALSE(m_page->CloseButton()->isVisible());
}

TEST_F(TabPageFixture, TheThousandAndFirstTabIsRefused)
{
    for (int key = 100; m_page->GetCount() < CBaseTabPage::kMaxTabs; ++key) {
        ASSERT_NE(m_page->AddTab(key, "t", nullptr), CBaseTabPage::kNoTab);
    }
    const int selected = m_page->GetSelectedIndex();
    EXPECT_EQ(m_page->AddTab(5000, "one too many", nullptr), CBaseTabPage::kNoTab);
    EXPECT_EQ(m_page->GetCount(), CBaseTabPage::kMaxTabs);
    EXPECT_EQ(m_page->GetSelectedIndex(), selected);
}

TEST_F(TabPageFixture, DraggingATabOffFloatsItAndDroppingItBackDocksItAtTheDropIndex)
{
    // Press on the second tab and drag down out of the strip.
    const QPoint start = TabCentre(1);
    SendMouse(m_page, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(m_page, QEvent::MouseMove, start + QPoint(0, 150), Qt::LeftButton);
    uitest::Flush();
    ASSERT_EQ(m_page->FloatingWindows().size(), 1u);
    CDockFloatWindow* floating = m_page->FloatingWindows().front().get();
    EXPECT_EQ(Keys(), (std::vector<int>{10, 30}));
    EXPECT_EQ(floating->Tab()->key, 20);
    EXPECT_EQ(m_pages[1]->parentWidget(), floating);
    EXPECT_TRUE(floating->isVisible());
    // The press asked for the tab first; then the tear-off.
    EXPECT_EQ(m_log, (std::vector<std::string>{"selected 20 30", "floated 20", "selected 10 20"}));
    m_log.clear();

    // The floating window follows the mouse; over the first tab it docks there.
    const QPoint drop = TabCentre(0);
    SendMouse(floating, QEvent::MouseMove, start + QPoint(40, 200), Qt::LeftButton);
    EXPECT_FALSE(floating->IsRedockRequested());
    QPointer<CDockFloatWindow> watch(floating);
    SendMouse(floating, QEvent::MouseMove, drop, Qt::LeftButton);
    EXPECT_TRUE(floating->IsRedockRequested());
    ASSERT_TRUE(uitest::WaitFor([&] { return watch.isNull(); }));  // deleted once docked
    uitest::Flush();

    EXPECT_EQ(Keys(), (std::vector<int>{20, 10, 30}));
    EXPECT_EQ(m_page->GetSelectedKey(), 20);
    EXPECT_EQ(m_pages[1]->parentWidget(), m_page);
    EXPECT_TRUE(m_pages[1]->isVisible());
    EXPECT_TRUE(m_page->FloatingWindows().empty());
    ASSERT_FALSE(m_log.empty());
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "docked 20 10"), m_log.end());
    // The still-pressed button goes on dragging the tab inside the strip.
    EXPECT_EQ(m_page->DragIndex(), 0);
    SendMouse(m_page, QEvent::MouseButtonRelease, drop, Qt::NoButton);
    EXPECT_EQ(m_page->DragIndex(), CBaseTabPage::kNoTab);
}

TEST_F(TabPageFixture, WithOneTabNoDragStarts)
{
    m_page->RemoveTab(10, false);
    m_page->RemoveTab(20, false);
    const QPoint start = TabCentre(0);
    SendMouse(m_page, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(m_page, QEvent::MouseMove, start + QPoint(0, 150), Qt::LeftButton);
    SendMouse(m_page, QEvent::MouseButtonRelease, start + QPoint(0, 150), Qt::NoButton);
    EXPECT_TRUE(m_page->FloatingWindows().empty());
    EXPECT_EQ(m_page->GetCount(), 1);
}

TEST_F(TabPageFixture, ClosingAFloatingWindowDocksItsTabAtTheEnd)
{
    CDockFloatWindow* floating = m_page->FloatTab(10);
    ASSERT_NE(floating, nullptr);
    QPointer<CDockFloatWindow> watch(floating);
    QTest::mouseClick(floating->CaptionBar().CloseButton(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(uitest::WaitFor([&] { return watch.isNull(); }));
    EXPECT_EQ(Keys(), (std::vector<int>{20, 30, 10}));
    EXPECT_EQ(m_page->GetSelectedKey(), 10);
}

TEST_F(TabPageFixture, AHiddenHostNeverTakesAFloatingWindowBack)
{
    CDockFloatWindow* floating = m_page->FloatTab(10);
    m_window.hide();
    floating->NoteDrag(true, TabCentre(0));
    floating->move(floating->pos() + QPoint(5, 5));
    uitest::Flush();
    EXPECT_FALSE(floating->IsRedockRequested());
    EXPECT_EQ(m_page->FloatingWindows().size(), 1u);
}

TEST_F(TabPageFixture, LeftAndRightKeysAskForTheNeighbouringTab)
{
    const struct {
        int selected;
        Qt::Key key;
        std::vector<std::string> log;  // nothing past either end
    } cases[] = {
        {30, Qt::Key_Left, {"selected 20 30"}}, {30, Qt::Key_Right, {}},
        {10, Qt::Key_Right, {"selected 20 10"}}, {10, Qt::Key_Left, {}},
        {20, Qt::Key_Left, {"selected 10 20"}}, {20, Qt::Key_Right, {"selected 30 20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + (c.key == Qt::Key_Left ? " left" : " right"));
        m_page->SelectTab(c.selected, false);
        uitest::Flush();
        m_log.clear();
        m_page->setFocus();
        QTest::keyClick(m_page, c.key);
        uitest::Flush();
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(m_page->GetSelectedKey(), c.selected);  // the owner selects
    }
}

}  // namespace
