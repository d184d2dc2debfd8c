#include "ui/controls/ImageButton.h"

#include "QtTestEnvironment.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace {

// A strip of `count` equal pictures, each filled with its own grey, written as a PNG.
QString MakeStrip(const zemtest::TempDir& dir, const std::string& name, int width, int height, int count)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (int i = 0; i < count; ++i) {
        painter.fillRect(QRect(i * (width / count), 0, width / count, height), QColor(40 * (i + 1), 0, 0));
    }
    painter.end();
    const QString path = QString::fromStdString(dir.Path() + "/" + name + ".png");
    image.save(path);
    return path;
}

TEST(ImageButtonTest, StripCuttingTable)
{
    zemtest::TempDir dir;
    struct Case {
        int width;
        int mask;
        std::vector<int> states;
        int pictureWidth;
    };
    const Case cases[] = {
        {120, 15, {1, 2, 4, 8}, 30},
        {100, 7, {1, 2, 4}, 33},   // the last column is not used
        {60, 5, {1, 4}, 30},
        {96, 48, {16, 32}, 48},
        {120, 63, {1, 2, 4, 8, 16, 32}, 20},
        {120, 64, {}, 0},          // no state bit: nothing to cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " mask " + std::to_string(c.mask));
        CIButton button;
        button.LoadStateImages(MakeStrip(dir, "strip" + std::to_string(c.width), c.width, 20, 4), c.mask);
        std::vector<int> states;
        for (const auto& [state, picture] : button.StateImages()) {
            states.push_back(state);
            EXPECT_EQ(picture.Size(), QSize(c.pictureWidth, 20));
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(button.GetImageCount(), static_cast<int>(c.states.size()));
        EXPECT_EQ(button.GetImageSize(), c.states.empty() ? QSize(0, 0) : QSize(c.pictureWidth, 20));
    }
}

TEST(ImageButtonTest, PiecesComeFromTheDoubleSizeImageAtRatioTwo)
{
    zemtest::TempDir dir;
    const QString path = MakeStrip(dir, "crisp", 120, 20, 4);
    QImage twice(240, 40, QImage::Format_RGB32);
    twice.fill(Qt::white);
    twice.save(QString::fromStdString(dir.Path() + "/crisp@2x.png"));

    CIButton button;
    button.LoadStateImages(path, 15);
    const QPixmap hover = button.StateImages().at(2).Pixmap(2.0);
    EXPECT_EQ(hover.size(), QSize(60, 40));
    EXPECT_EQ(hover.devicePixelRatio(), 2.0);
    EXPECT_EQ(button.StateImages().at(2).Pixmap(1.0).size(), QSize(30, 20));
}

TEST(ImageButtonTest, AMissingPictureFallsBackToTheFirst)
{
    zemtest::TempDir dir;
    CIButton button;
    button.LoadStateImages(MakeStrip(dir, "two", 60, 20, 2), 5);
    button.EnableButton(false);
    ASSERT_NE(button.GetStateImage(), nullptr);
    EXPECT_EQ(button.GetStateImage(), &button.StateImages().at(1));
}

class ButtonFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_parent.resize(200, 100);
        m_parent.show();
    }
    template <typename Button>
    Button* Make(int id)
    {
        auto* button = new Button(&m_parent);
        button->Create(&m_parent, id);
        button->LoadStateImages(MakeStrip(m_dir, "b", 120, 20, 4), 15);
        button->SizeToImage();
        return button;
    }
    // Commands seen, as (id, code).
    void Commands(CIButton* button)
    {
        auto* log = &m_commands;
        QObject::connect(button, &CIButton::command, button, [log](int id, int code) { log->push_back({id, code}); });
    }

    zemtest::TempDir m_dir;
    QWidget m_parent;
    std::vector<std::pair<int, int>> m_commands;
};

TEST_F(ButtonFixture, ReleaseAfterPressPostsTheReleaseCommandOnly)
{
    auto* button = Make<CIButton>(85557);  // only the low 16 bits travel
    Commands(button);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->GetState(), CIButton::kStatePressed);
    uitest::Flush();
    EXPECT_TRUE(m_commands.empty());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    uitest::Flush();
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>>{{85557 & 0xFFFF, 2}}));
    EXPECT_EQ(button->GetState(), CIButton::kStateHover);

    // A release without a press (state not 4) posts nothing.
    m_commands.clear();
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    uitest::Flush();
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(ButtonFixture, NotifyOnPressPostsBothAndSpaceClicks)
{
    auto* button = Make<CIButton>(7);
    Commands(button);
    button->SetNotifyOnPress(true);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyRelease(button, Qt::Key_Space);
    uitest::Flush();
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>>{{7, 1}, {7, 2}, {7, 2}}));
}

TEST_F(ButtonFixture, ADisabledButtonIgnoresClicksAndKeys)
{
    auto* button = Make<CIButton>(7);
    Commands(button);
    button->EnableButton(false);
    EXPECT_EQ(button->GetState(), CIButton::kStateDisabled);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyRelease(button, Qt::Key_Space);
    uitest::Flush();
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(ButtonFixture, HoverAndLeaveChangeTheState)
{
    auto* button = Make<CIButton>(7);
    QTest::mouseMove(button, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), button->mapToGlobal(QPointF(6, 6)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    EXPECT_EQ(button->GetState(), CIButton::kStateHover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->GetState(), CIButton::kStateNormal);
}

TEST_F(ButtonFixture, AToggleSendsItsCheckedState)
{
    auto* button = Make<CTButton>(9);
    Commands(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button->GetCheck());
    EXPECT_EQ(button->GetState(), CIButton::kStatePressed);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(button->GetCheck());
    uitest::Flush();
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>>{{9, 1}, {9, 0}}));

    button->SetCheck(true);  // no command
    uitest::Flush();
    EXPECT_EQ(m_commands.size(), 2u);
}

TEST_F(ButtonFixture, AGroupKeepsOneChecked)
{
    const int group = CGButton::NewGroupId();
    EXPECT_NE(group, CGButton::NewGroupId());
    std::vector<CGButton*> buttons;
    for (int id = 1; id <= 3; ++id) {
        auto* button = Make<CGButton>(id);
        button->SetGroup(group);
        button->move(40 * id, 0);
        Commands(button);
        buttons.push_back(button);
    }
    auto checked = [&] {
        std::vector<bool> states;
        for (auto* b : buttons) {
            states.push_back(b->GetCheck());
        }
        return states;
    };
    QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(5, 5));  // the checked one: nothing
    QTest::mouseClick(buttons[2], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(buttons[1]->GetState(), CIButton::kStateNormal);
    uitest::Flush();
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}}));

    // Select on a disabled button changes nothing.
    buttons[0]->EnableButton(false);
    buttons[0]->Select();
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    buttons[1]->Select();
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));

    // The group goes with its last button; the id starts a fresh group afterwards.
    for (auto* b : buttons) {
        delete b;
    }
    EXPECT_EQ(CGButton::GroupSize(group), 0);
}

TEST_F(ButtonFixture, AnAreaButtonTellsItsAreasApartByTheMask)
{
    // Two areas: the left half and the right half of a 40 by 20 button.
    QImage mask(40, 20, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter(&mask).fillRect(QRect(0, 0, 20, 20), QColor(255, 0, 255));
    const QString left = QString::fromStdString(m_dir.Path() + "/left.png");
    mask.save(left);
    mask.fill(Qt::black);
    QPainter(&mask).fillRect(QRect(20, 0, 20, 20), QColor(255, 0, 255));
    const QString right = QString::fromStdString(m_dir.Path() + "/right.png");
    mask.save(right);

    auto* button = Make<CMButton>(12);
    Commands(button);
    button->SetMaskColor(MakeColorRef(255, 0, 255));
    ui_util::CBitmapDC leftMask, rightMask;
    leftMask.LoadFromFile(left);
    rightMask.LoadFromFile(right);
    button->SetArea(0, leftMask, leftMask, leftMask);
    button->SetArea(1, rightMask, rightMask, rightMask);

    EXPECT_EQ(button->HitTest(QPoint(5, 5)), 0);
    EXPECT_EQ(button->HitTest(QPoint(25, 5)), 1);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(25, 5));
    uitest::Flush();
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>>{{12, 2 | (1 << 8)}}));
}

TEST_F(ButtonFixture, TheCaptionIsPaintedAndSubscribersDrawAfterIt)
{
    auto* button = Make<CIButton>(3);
    CFontSpec font;
    font.Set(0, 12, 700, 0xFFFFFF, "DejaVu Sans", 37);
    button->SetCaptionWithFont(font, "Ok", 0x00FF00, 0xFFFFFF, 0xFF0000, 0x808080);
    int painted = 0;
    button->Subscribe(
        "test", [](const PublishedMessage& m) { ++*static_cast<int*>(m.context); }, &painted, 0, "MSG_AFTER_PAINT");
    const QImage image = button->grab().toImage();
    EXPECT_GT(painted, 0);
    // Some pixel of the caption has the normal colour (green).
    bool green = false;
    for (int y = 0; y < image.height() && !green; ++y) {
        for (int x = 0; x < image.width() && !green; ++x) {
            green = image.pixelColor(x, y).green() > 200 && image.pixelColor(x, y).red() < 60;
        }
    }
    EXPECT_TRUE(green);
}

}  // namespace
