// The wizard frame and its page base: page changes with leave checks and handed values, action buttons,
// the label, the page header and the page's controls.
#include "ui/controls/ImageButton.h"
#include "ui/controls/SkinIds.h"
#include "ui/views/WizardEx.h"
#include "ui/views/WizardPageBase.h"
#include "ui/windows/LabelEx.h"

#include "GoldenImage.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// A page that records what the wizard asks of it.
class CTestWizardPage : public CWizardPageBase {
public:
    CTestWizardPage(std::string name, int buttons) : m_name(std::move(name)), m_buttonCount(buttons) {}

    std::string GetPageName() const override { return m_name; }
    void CustomButtonClicked(int index) override { clicked.push_back(index); }
    void InitializePage() override
    {
        SetTitle(m_name, "Choose what to search for and where.");
        EnableHeader();
        InitializeButtons();
    }
    void InitializeButtons() override
    {
        const char* captions[] = {"Next", "Back", "Home"};
        for (int i = 0; i < m_buttonCount; ++i) {
            WizardButtonDescriptor descriptor;
            descriptor.caption = captions[i % 3];
            descriptor.bitmapId = skin::kWizardActionButton;
            descriptor.colours[0] = descriptor.colours[1] = descriptor.colours[2] = 0xE0E0E0;
            descriptor.colours[3] = 0x808080;
            GetButtonDescriptors().push_back(descriptor);
        }
    }
    bool OnEnterPage(uintptr_t value) override
    {
        entered.push_back(value);
        return true;
    }
    bool OnLeavePage(uintptr_t* value) override
    {
        ++leaveChecks;
        *value = handOver;
        return allowLeave;
    }
    void BeforeValidate() override {}
    bool ValidateInput() override { return true; }

    std::vector<uintptr_t> entered;
    std::vector<int> clicked;
    int leaveChecks = 0;
    bool allowLeave = true;
    uintptr_t handOver = 0;

private:
    std::string m_name;
    int m_buttonCount;
};

// A wizard of four pages (page n hands over 100 + n and has n % 3 + 1 buttons) in a shown parent.
struct WizardFixture {
    QWidget parent;
    CWizardEx wizard;
    std::vector<CTestWizardPage*> pages;

    explicit WizardFixture(int count = 4)
    {
        parent.resize(640, 420);
        for (int n = 1; n <= count; ++n) {
            auto page = std::make_unique<CTestWizardPage>("Page" + std::to_string(n), n % 3 + 1);
            page->CreatePage(&parent, 2000 + n);
            page->handOver = 100 + n;
            pages.push_back(page.get());
            const std::string pageName = page->GetPageName();
            wizard.AddPage(pageName, std::move(page));
        }
        wizard.SetBackgroundColor(0xFF585858);
        wizard.SetBorderColor(0xFF424242);
        wizard.SetBarSeparatorColor(0xFF424242);
        wizard.SetDrawBarSeparator(true);
        wizard.SetMargin(5);
        wizard.Create(&parent);
        wizard.setGeometry(0, 0, 640, 420);
        parent.show();
        uitest::Flush();
    }
    CTestWizardPage& Page(int n) { return *pages[n - 1]; }
    int LeaveChecks()
    {
        int total = 0;
        for (auto* page : pages) {
            total += page->leaveChecks;
        }
        return total;
    }
};

}  // namespace

TEST(WizardTest, CreationShowsTheFirstPageWithoutLeaveCheck)
{
    WizardFixture f;
    EXPECT_EQ(f.wizard.GetCurrentPage(), 1);
    EXPECT_EQ(f.wizard.GetPageCount(), 4);
    EXPECT_EQ(f.Page(1).entered, std::vector<uintptr_t>{0});
    EXPECT_TRUE(f.Page(1).IsActive());
    EXPECT_TRUE(f.Page(1).isVisible());
    for (int n = 2; n <= 4; ++n) {
        EXPECT_FALSE(f.Page(n).isVisible()) << n;
    }
    EXPECT_EQ(f.LeaveChecks(), 0);
    EXPECT_EQ(f.wizard.property("controlId").toInt(), 72001);
}

TEST(WizardTest, PageChangeTable)
{
    // Topic published by the current page -> page shown afterwards, leave checks made.
    const struct {
        int from;
        int topic;
        int expected;
        int leaveChecks;
    } cases[] = {
        {1, CWizardPageBase::kNextPage, 2, 1},
        {4, CWizardPageBase::kNextPage, 4, 0},   // past the last: nothing, no leave check
        {1, CWizardPageBase::kPrevPage, 1, 0},   // before the first: nothing
        {3, CWizardPageBase::kPrevPage, 2, 1},
        {4, CWizardPageBase::kGoHome, 1, 1},
        {2, CWizardPageBase::kCancel, 2, 0},     // recognised, does nothing
        {2, CWizardPageBase::kUpdateAdditionalInfo, 2, 0},
    };
    for (const auto& c : cases) {
        WizardFixture f;
        f.wizard.SetActivePage(c.from, true);
        const int checksBefore = f.LeaveChecks();
        const std::string info = "12 cameras selected";
        f.Page(c.from).Publish(CWizardPageBase::GetWizardTopicName(c.topic),
                               c.topic == CWizardPageBase::kUpdateAdditionalInfo ? reinterpret_cast<uintptr_t>(&info) : 0,
                               0);
        EXPECT_EQ(f.wizard.GetCurrentPage(), c.expected) << c.from << " topic " << c.topic;
        EXPECT_EQ(f.LeaveChecks() - checksBefore, c.leaveChecks) << c.from << " topic " << c.topic;
        for (int n = 1; n <= 4; ++n) {
            EXPECT_EQ(f.Page(n).isVisible(), n == c.expected) << n;
        }
    }
}

TEST(WizardTest, RefusedLeaveKeepsThePageActiveWithItsButtons)
{
    WizardFixture f;
    f.Page(1).allowLeave = false;
    f.Page(1).GoNextPage();
    EXPECT_EQ(f.wizard.GetCurrentPage(), 1);
    EXPECT_EQ(f.Page(1).leaveChecks, 1);
    EXPECT_TRUE(f.Page(1).isVisible());
    EXPECT_TRUE(f.Page(1).IsActive());
    EXPECT_TRUE(f.wizard.ActionButton(0)->isVisible());
    EXPECT_TRUE(f.wizard.ActionButton(1)->isVisible());
    EXPECT_TRUE(f.Page(2).entered.empty());
}

TEST(WizardTest, HandedValueReachesTheEnteredPage)
{
    WizardFixture f;
    f.Page(1).GoNextPage();               // 1 -> 2 with 101
    f.Page(2).GoNextPage();               // 2 -> 3 with 102
    f.Page(3).GoPreviousPage();           // 3 -> 2 with 103
    f.Page(2).GoNextPage();               // 2 -> 3 with 102
    f.Page(3).Publish("GO_HOME", 0, 0);   // 3 -> 1 with 103
    EXPECT_EQ(f.Page(1).entered, (std::vector<uintptr_t>{0, 103}));
    EXPECT_EQ(f.Page(2).entered, (std::vector<uintptr_t>{101, 103}));
    EXPECT_EQ(f.Page(3).entered, (std::vector<uintptr_t>{102, 102}));
    EXPECT_FALSE(f.Page(3).IsActive());
    EXPECT_TRUE(f.Page(1).IsActive());
    EXPECT_EQ(f.Page(1).GetNavigationDirection(), CWizardPageBase::kEntered);
}

TEST(WizardTest, PageButtonsAreRightAlignedFirstRightmost)
{
    WizardFixture f;
    // Page 1 has two descriptors.
    CIButton* first = f.wizard.ActionButton(0);
    CIButton* second = f.wizard.ActionButton(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetControlId(), 10001);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    for (int i = 2; i < 5; ++i) {
        EXPECT_FALSE(f.wizard.ActionButton(i)->isVisible()) << i;
    }
    const QRect bar = f.wizard.GetButtonBarRect();
    EXPECT_EQ(bar.height(), 2 * 5 + 28);
    EXPECT_EQ(first->geometry(), QRect(640 - 5 - 96, bar.top() + 5, 96, 28));
    EXPECT_EQ(second->geometry().right() + 1, first->x() - 5);
    EXPECT_EQ(first->GetCaption(), "Next");
    // The label fills the bar up to the last placed button.
    const QRect label = f.wizard.Label()->geometry();
    EXPECT_EQ(label.left(), 10);
    EXPECT_EQ(label.right() + 1, second->x());
    EXPECT_EQ(f.wizard.GetPageAreaRect(), QRect(0, 0, 640, 420 - bar.height()));
    EXPECT_EQ(f.Page(1).geometry(), f.wizard.GetPageAreaRect());

    // Page 2 has three: the third button shows, the labels move.
    f.Page(1).GoNextPage();
    EXPECT_TRUE(f.wizard.ActionButton(2)->isVisible());
    EXPECT_FALSE(f.wizard.ActionButton(3)->isVisible());
}

// With no action button in use the button bar keeps its two margins.
TEST(WizardTest, WithoutActionButtonsTheBarIsTwoMarginsHigh)
{
    QWidget parent;
    parent.resize(640, 420);
    CWizardEx wizard;
    wizard.SetMargin(5);
    wizard.Create(&parent);
    wizard.setGeometry(0, 0, 640, 420);
    EXPECT_EQ(wizard.GetButtonBarRect(), QRect(0, 420 - 10, 640, 10));
    EXPECT_EQ(wizard.GetPageAreaRect(), QRect(0, 0, 640, 410));
}

TEST(WizardTest, ActionClickReachesTheCurrentPage)
{
    WizardFixture f;
    QTest::mouseClick(f.wizard.ActionButton(1), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_TRUE(uitest::WaitFor([&] { return !f.Page(1).clicked.empty(); }));
    EXPECT_EQ(f.Page(1).clicked, std::vector<int>{1});
}

TEST(WizardTest, AdditionalInfoShowsAndIsClearedOnPageChange)
{
    WizardFixture f;
    f.Page(1).ShowAdditionalInfo("3 cameras, 2 hours");
    EXPECT_EQ(f.wizard.Label()->GetText(), "3 cameras, 2 hours");
    f.Page(1).GoNextPage();
    EXPECT_EQ(f.wizard.Label()->GetText(), "");
}

TEST(WizardTest, FirstPageQueryIgnoresLetterCase)
{
    WizardFixture f;
    EXPECT_TRUE(f.Page(1).IsFirstPage());
    EXPECT_FALSE(f.Page(2).IsFirstPage());
    EXPECT_TRUE(f.wizard.IsFirstPageName("PAGE1"));
    EXPECT_TRUE(f.wizard.IsFirstPageName("page1"));
    EXPECT_FALSE(f.wizard.IsFirstPageName("Page2"));
    bool answer = false;
    const std::string name = "pAgE1";
    f.Page(3).Publish("query_first_page", reinterpret_cast<uintptr_t>(&name), reinterpret_cast<uintptr_t>(&answer));
    EXPECT_TRUE(answer);
    // Without a wizard nobody answers.
    CTestWizardPage alone("Page1", 1);
    EXPECT_FALSE(alone.IsFirstPage());
}

TEST(WizardTest, TopicNamesByNumber)
{
    const char* expected[] = {"UPDATE_ADDITIONAL_INFO", "NEXT_PAGE", "PREV_PAGE", "GO_HOME", "CANCEL",
                              "QUERY_FIRST_PAGE"};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(CWizardPageBase::GetWizardTopicName(n), expected[n]);
    }
    EXPECT_EQ(CWizardPageBase::GetWizardTopicName(6), "");
}

TEST(WizardPageBaseTest, ControlsTakeAlignmentAndTabOrder)
{
    QWidget parent;
    CTestWizardPage page("Settings", 0);
    ASSERT_TRUE(page.CreatePage(&parent, 3001));
    page.setGeometry(0, 0, 400, 300);
    EXPECT_EQ(page.GetContentTop(), 88);
    QLineEdit count;
    QComboBox kind;
    QLineEdit name;
    QLabel caption;
    ASSERT_TRUE(page.CreateEditControl(count, 11, QRect(100, 100, 60, 22), 2, true));
    ASSERT_TRUE(page.CreateComboBox(kind, 12, QRect(100, 130, 120, 22), {"Person", "Vehicle", "Face"}, 1));
    ASSERT_TRUE(page.CreateEditControl(name, 13, QRect(100, 160, 120, 22), 0, false));
    ASSERT_TRUE(page.CreateStaticText(caption, 14, "Count", 0, QRect(10, 100, 80, 22)));

    EXPECT_EQ(count.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    int pos = 0;
    QString digits = "12a";
    EXPECT_NE(count.validator()->validate(digits, pos), QValidator::Acceptable);
    QString good = "120";
    EXPECT_EQ(count.validator()->validate(good, pos), QValidator::Acceptable);
    EXPECT_EQ(name.validator(), nullptr);
    EXPECT_EQ(kind.count(), 3);
    EXPECT_EQ(kind.currentText(), "Vehicle");
    EXPECT_EQ(caption.alignment(), Qt::AlignRight | Qt::AlignVCenter);

    const auto& entries = page.TabOrder().Entries();
    ASSERT_EQ(entries.size(), 3u);   // the static text is not visited
    EXPECT_EQ(entries[0].control, &count);
    EXPECT_TRUE(entries[0].selectAll);
    EXPECT_FALSE(entries[1].selectAll);

    // Tab from the last control wraps to the first; Shift+Tab goes back.
    parent.show();
    uitest::Flush();
    parent.activateWindow();
    name.setFocus();
    QTest::keyClick(&name, Qt::Key_Tab);
    EXPECT_TRUE(count.hasFocus());
    QTest::keyClick(&count, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(name.hasFocus());
}

TEST(WizardPageBaseTest, HeaderSeparatorIsAHalfwayLineWithoutBitmap)
{
    QWidget parent;
    CTestWizardPage page("Reason", 0);
    ASSERT_TRUE(page.CreatePage(&parent, 3002));
    page.resize(300, 200);
    page.SetSeparatorColor(0x00FF00);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    page.DrawPage(painter);
    painter.end();
    // Inside the frame: (3, 6) to (296, 196); the separator rectangle starts at y 86 and ends at 196.
    const int m = (86 + 197) / 2;
    EXPECT_EQ(picture.pixelColor(150, m), QColor(0, 255, 0));
    EXPECT_NE(picture.pixelColor(150, m - 2), QColor(0, 255, 0));
    // The frame's inside is filled with the page background; without frame bitmaps the edge stays as it was.
    EXPECT_EQ(picture.pixelColor(5, 150), QColor(0x58, 0x58, 0x58));
    EXPECT_EQ(picture.pixelColor(1, 150), QColor(0, 0, 0));
}

TEST(ScreenshotWizardTest, SearchWizardWithStepBar)
{
    QWidget parent;
    parent.resize(720, 420);
    CWizardEx wizard;
    const char* names[] = {"Search reason", "Search settings", "Results"};
    std::vector<CTestWizardPage*> pages;
    for (int n = 0; n < 3; ++n) {
        auto page = std::make_unique<CTestWizardPage>(names[n], n == 1 ? 2 : 3);
        CFontSpec title;
        title.Set(0, 18, 700, 0xE8E8E8, "DejaVu Sans", 0);
        CFontSpec description;
        description.Set(0, 12, 400, 0xB0B0B0, "DejaVu Sans", 0);
        page->SetTitleFont(title);
        page->SetDescriptionFont(description);
        page->SetControlFont(description);
        page->SetSeparatorColor(0x707070);
        page->CreatePage(&parent, 2000 + n);
        pages.push_back(page.get());
        const std::string pageName = page->GetPageName();
        wizard.AddPage(pageName, std::move(page));
        WizardButtonDescriptor* step = wizard.GetStepDescriptor(n + 1);
        step->caption = names[n];
        step->bitmapId = skin::kWizardStepButton;
        step->colours[0] = step->colours[1] = step->colours[2] = 0xE0E0E0;
        step->colours[3] = 0x808080;
    }
    QLineEdit hours;
    QLabel hoursCaption;
    QComboBox kind;
    pages[1]->CreateStaticText(hoursCaption, 10, "Hours back", 0, QRect(20, 100, 110, 24));
    pages[1]->CreateEditControl(hours, 11, QRect(140, 100, 60, 24), 2, true);
    hours.setText("24");
    pages[1]->CreateComboBox(kind, 12, QRect(140, 134, 160, 24), {"Person", "Vehicle"}, 0);
    wizard.SetButtonFont("DejaVu Sans", 12, true);
    wizard.SetShowStepBar(true);
    wizard.SetBackgroundColor(0xFF585858);
    wizard.SetBorderColor(0xFF424242);
    wizard.SetBarSeparatorColor(0xFF424242);
    wizard.SetDrawBarSeparator(true);
    wizard.SetMargin(5);
    ASSERT_TRUE(wizard.Create(&parent));
    wizard.setGeometry(0, 0, 720, 420);
    pages[0]->GoNextPage();
    pages[1]->ShowAdditionalInfo("Cameras: Lobby, Gate 2");
    parent.show();
    uitest::Flush();
    EXPECT_EQ(wizard.GetCurrentPage(), 2);
    EXPECT_EQ(wizard.GetStepBarRect().width(), 140);
    uitest::CompareWithGolden(parent, "wizard", QString(ZEM_UI_TEST_DIR) + "/golden");
}
