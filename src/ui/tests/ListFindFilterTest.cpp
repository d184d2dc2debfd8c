#include "ui/views/tree/ListFindFilter.h"

#include "GoldenImage.h"
#include "QtTestEnvironment.h"
#include "ui/controls/ComboTree.h"
#include "ui/controls/ImageButton.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Skin strips of four 19 x 19 states (the entity tree's sort buttons) and the four-state caption close button.
constexpr int kFindBitmap = 138;
constexpr int kFilterBitmap = 139;
constexpr int kCloseBitmap = 148;

struct Sent {
    int message;
    int param;
};

// An owner window with a bar whose messages it records.
struct FindFilterOwner {
    QWidget window;
    CListFindFilter* bar = new CListFindFilter();
    std::vector<Sent> sent;

    FindFilterOwner(bool find, bool filter, bool close = true)
    {
        window.resize(420, 60);
        if (find) {
            bar->SetFindButtonImage(kFindBitmap);
        }
        if (filter) {
            bar->SetFilterButtonImage(kFilterBitmap);
        }
        if (close) {
            bar->SetCloseButtonImage(kCloseBitmap);
        }
        auto make = [](const char* caption) {
            auto condition = std::make_shared<CListFindFilter::CONDITION>();
            condition->caption = caption;
            return condition;
        };
        bar->AddCondition(make("Name"));
        bar->AddCondition(make("Kind"));
        bar->AddCondition(make("Place"));
        bar->SetListValues(1, {{"Camera", 10}, {"Door", 20}});
        bar->SetTreeValues(2, {"Site/Lobby", "", "Site/Lobby/East"});
        QObject::connect(bar, &CListFindFilter::sent, &window, [this](int message, int param, CListFindFilter* from) {
            EXPECT_EQ(from, bar);
            sent.push_back({message, param});
        });
    }

    bool Create() { return bar->Create(&window, &window, 77); }

    void Key(int key) { QTest::keyClick(bar->ValueEdit(), static_cast<Qt::Key>(key)); }
    void Click(CIButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        uitest::Flush();
    }
};

TEST(ListFindFilterTest, WithoutAParentTheBarIsNotMade)
{
    CListFindFilter bar;
    EXPECT_FALSE(bar.Create(nullptr, nullptr, 1));
    EXPECT_EQ(bar.ValueEdit(), nullptr);
}

TEST(ListFindFilterTest, ButtonsDecideTheStartingModeAndTheDefault)
{
    struct Case {
        bool find;
        bool filter;
        int mode;
        int defaultId;
    };
    for (const Case& c : {Case{true, true, CListFindFilter::kModeFind, CListFindFilter::kFilterId},
                          Case{false, true, CListFindFilter::kModeFilter, CListFindFilter::kFilterId},
                          Case{true, false, CListFindFilter::kModeFind, CListFindFilter::kFindId},
                          Case{false, false, CListFindFilter::kModeFind, CListFindFilter::kCloseId}}) {
        SCOPED_TRACE(testing::Message() << "find " << c.find << " filter " << c.filter);
        FindFilterOwner owner(c.find, c.filter);
        if (!c.find) {
            // A starting filter mode stays when both buttons exist, but a lone button decides.
            owner.bar->SetMode(CListFindFilter::kModeFind);
        }
        ASSERT_TRUE(owner.Create());
        EXPECT_EQ(owner.bar->GetOwnerData(), &owner.window);
        EXPECT_EQ(owner.bar->geometry(), QRect(0, 0, 300, 29));
        EXPECT_EQ(owner.bar->GetMode(), c.mode);
        ASSERT_NE(owner.bar->DefaultButton(), nullptr);
        EXPECT_EQ(owner.bar->DefaultButton()->GetControlId(), c.defaultId);
        CGButton* pressed = c.mode == CListFindFilter::kModeFind ? owner.bar->FindButton() : owner.bar->FilterButton();
        if (pressed != nullptr) {
            EXPECT_TRUE(pressed->GetCheck());
        }
    }
}

TEST(ListFindFilterTest, LoneFilterButtonFiltersOnEnter)
{
    FindFilterOwner owner(false, true);
    ASSERT_TRUE(owner.Create());
    owner.bar->ValueEdit()->setText("cam");
    owner.Key(Qt::Key_Return);
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(owner.sent[0].message, CListFindFilter::UM_FINDFILTER_FILTER);
    EXPECT_EQ(owner.sent[0].param, 0);  // it was in filter mode already
    EXPECT_EQ(owner.bar->GetValueText(), "cam");
    EXPECT_TRUE(owner.bar->IsFilterActive());
    EXPECT_STREQ(CListFindFilter::MessageName(owner.sent[0].message), "UM_FINDFILTER_FILTER");
}

TEST(ListFindFilterTest, CommandsTellWhetherTheModeChanged)
{
    FindFilterOwner owner(true, true);
    ASSERT_TRUE(owner.Create());
    owner.bar->ValueEdit()->setText("lobby");
    // Filter pressed, then filter again (Enter in filter mode), then find, then find again.
    owner.Click(owner.bar->FilterButton());
    owner.Key(Qt::Key_Return);
    owner.Click(owner.bar->FindButton());
    owner.Key(Qt::Key_Enter);
    const std::vector<std::pair<int, int>> expected = {{CListFindFilter::UM_FINDFILTER_FILTER, 1},
                                                       {CListFindFilter::UM_FINDFILTER_FILTER, 0},
                                                       {CListFindFilter::UM_FINDFILTER_FIND, 1},
                                                       {CListFindFilter::UM_FINDFILTER_FIND, 0}};
    ASSERT_EQ(owner.sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(owner.sent[i].message, expected[i].first) << i;
        EXPECT_EQ(owner.sent[i].param, expected[i].second) << i;
    }
    EXPECT_TRUE(owner.bar->FindButton()->GetCheck());
    EXPECT_FALSE(owner.bar->FilterButton()->GetCheck());
    EXPECT_TRUE(owner.bar->IsFilterActive());

    // Escape and the close button both close: the text and the filter go.
    owner.Key(Qt::Key_Escape);
    EXPECT_EQ(owner.sent.back().message, CListFindFilter::UM_FINDFILTER_CLOSE);
    EXPECT_EQ(owner.sent.back().param, 0);
    EXPECT_FALSE(owner.bar->IsFilterActive());
    EXPECT_TRUE(owner.bar->ValueEdit()->text().isEmpty());
    owner.bar->ValueEdit()->setText("again");
    owner.Click(owner.bar->CloseButton());
    EXPECT_EQ(owner.sent.size(), expected.size() + 2);
    EXPECT_EQ(owner.sent.back().message, CListFindFilter::UM_FINDFILTER_CLOSE);
    EXPECT_TRUE(owner.bar->ValueEdit()->text().isEmpty());
}

TEST(ListFindFilterTest, TheConditionChoosesHowTheValueIsGiven)
{
    FindFilterOwner owner(true, true);
    ASSERT_TRUE(owner.Create());
    owner.window.show();
    CListFindFilter& bar = *owner.bar;
    EXPECT_TRUE(bar.ValueEdit()->isVisible());
    bar.ValueEdit()->setText("Cam 1");
    // The typed text becomes the value when filtering.
    owner.Click(bar.FilterButton());
    ASSERT_TRUE(bar.GetCurrentValue());
    EXPECT_EQ(bar.GetCurrentValue()->text, "Cam 1");

    // A list-valued condition: the list replaces the edit, its first value chosen.
    bar.SelectCondition(1);
    EXPECT_FALSE(bar.ValueEdit()->isVisible());
    EXPECT_FALSE(bar.ValueTree()->isVisible());
    ASSERT_TRUE(bar.ValueList()->isVisible());
    EXPECT_EQ(bar.ValueList()->count(), 2);
    ASSERT_TRUE(bar.GetCurrentValue());
    EXPECT_EQ(bar.GetCurrentValue()->text, "Camera");
    bar.ValueList()->setCurrentIndex(1);
    EXPECT_EQ(bar.GetCurrentValue()->data, 20u);

    // A tree-valued condition: an empty path adds no item but keeps its index.
    bar.SelectCondition(2);
    EXPECT_FALSE(bar.ValueList()->isVisible());
    ASSERT_TRUE(bar.ValueTree()->isVisible());
    EXPECT_EQ(bar.ValueTree()->GetText(), "Site/Lobby");
    ASSERT_TRUE(bar.GetCurrentValue());
    EXPECT_EQ(bar.GetCurrentValue()->text, "Site/Lobby");
    bar.ValueTree()->SelectString("Site/Lobby/East");
    ASSERT_TRUE(bar.GetCurrentValue());
    EXPECT_EQ(bar.GetCurrentValue()->text, "Site/Lobby/East");
    // A pick in the tree (its notification 2) shows the picked path.
    bar.ValueTree()->Notify(ComboTree::CBN_DBLCLK);
    EXPECT_EQ(bar.ValueTree()->GetText(), "Site/Lobby/East");

    // Back to free text: the edit comes back with its text.
    bar.SelectCondition(0);
    EXPECT_FALSE(bar.ValueTree()->isVisible());
    EXPECT_FALSE(bar.ValueList()->isVisible());
    EXPECT_TRUE(bar.ValueEdit()->isVisible());
    EXPECT_EQ(bar.ValueEdit()->text(), "Cam 1");

    // Refilling keeps the selection.
    bar.SelectCondition(1);
    bar.RefillConditions();
    EXPECT_EQ(bar.GetCondition(), 1);
}

TEST(ListFindFilterTest, LayoutPlacesButtonsFromTheRight)
{
    FindFilterOwner owner(true, true);
    ASSERT_TRUE(owner.Create());
    owner.window.resize(600, 60);
    owner.window.show();
    for (int width : {300, 500}) {
        SCOPED_TRACE(width);
        owner.bar->resize(width, 29);
        const int listWidth = std::min(width * 40 / 100, 150);
        EXPECT_EQ(owner.bar->ConditionList()->geometry().x(), 5);
        EXPECT_EQ(owner.bar->ConditionList()->width(), listWidth);
        const QRect filter = owner.bar->FilterButton()->geometry();
        const QRect find = owner.bar->FindButton()->geometry();
        const QRect close = owner.bar->CloseButton()->geometry();
        EXPECT_EQ(filter.right() + 1, width - 5);
        EXPECT_EQ(find.right() + 1, filter.left());
        EXPECT_EQ(close.right() + 1, find.left());
        EXPECT_EQ(filter.top(), (29 - filter.height()) / 2);
        const QRect edit = owner.bar->ValueEdit()->geometry();
        EXPECT_EQ(edit.left(), listWidth + 8);
        EXPECT_EQ(edit.width(), close.left() - listWidth - 11);
        EXPECT_EQ(edit.height(), owner.bar->ConditionList()->height() + 2);
    }
}

TEST(ScreenshotListFindFilter, PlainBarWithThreeButtons)
{
    FindFilterOwner owner(true, true);
    ASSERT_TRUE(owner.Create());
    owner.bar->resize(360, 29);
    owner.bar->ValueEdit()->setText("Lobby");
    owner.window.show();
    uitest::Flush();
    uitest::CompareWithGolden(*owner.bar, "list_find_filter", ZEM_UI_TEST_DIR "/golden");
}

}  // namespace
