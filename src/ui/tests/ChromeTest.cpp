// The small window pieces: monitors, foldable splitter, pop-up container, snapshot flash, edit, label,
// picture box and countdown closer.
#include "ui/windows/CountdownCloser.h"
#include "ui/windows/EditEx.h"
#include "ui/windows/FoldableSplitter.h"
#include "ui/windows/LabelEx.h"
#include "ui/windows/Monitors.h"
#include "ui/windows/PictureBox.h"
#include "ui/windows/PopupContainer.h"
#include "ui/windows/SplashScreenEx.h"

#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QtMath>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Monitors ------------------------------------------------------------------------------------------------------------

TEST(Monitors, LargestSizeTakesWidthAndHeightApart)
{
    EXPECT_EQ(LargestSizeOf({}), QSize(0, 0));
    EXPECT_EQ(LargestSizeOf({QRect(0, 0, 1920, 1080)}), QSize(1920, 1080));
    EXPECT_EQ(LargestSizeOf({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}), QSize(1920, 1080));
    EXPECT_EQ(LargestSizeOf({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1080, 1920)}), QSize(1920, 1920))
        << "the two maxima come from different monitors";
}

TEST(Monitors, AWindowBelongsToTheLargerShareElseTheNearest)
{
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1080, 1920)};
    EXPECT_EQ(NearestRectIndex(screens, QRect(1800, 100, 400, 300)), 1) << "280 of 400 pixels on the second";
    EXPECT_EQ(NearestRectIndex(screens, QRect(1700, 100, 400, 300)), 0);
    EXPECT_EQ(NearestRectIndex(screens, QRect(-900, 2000, 100, 100)), 0) << "off every monitor: the nearest";
    EXPECT_EQ(NearestRectIndex(screens, QRect(3100, 1900, 50, 50)), 1);
    EXPECT_EQ(NearestRectIndex({}, QRect(0, 0, 1, 1)), -1);
}

TEST(Monitors, ASavedWindowStaysOnItsMonitorOrMovesToTheFirst)
{
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1080, 1920)};
    const std::vector<QRect> work = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1080, 1920)};
    EXPECT_EQ(PlaceOnMonitors(QRect(2000, 300, 800, 600), screens, work), QRect(2000, 300, 800, 600));
    const std::vector<QRect> firstOnly = {screens[0]};
    EXPECT_EQ(PlaceOnMonitors(QRect(2000, 300, 800, 600), firstOnly, {work[0]}), QRect(560, 220, 800, 600))
        << "its monitor is gone: centred on the first";
    EXPECT_EQ(PlaceOnMonitors(QRect(2000, 300, 3000, 600), firstOnly, {work[0]}), QRect(0, 220, 1920, 600))
        << "shrunk to fit";
}

TEST(Monitors, TheListHasTheScreensOfThisMoment)
{
    CMonitors monitors;
    ASSERT_EQ(monitors.Count(), static_cast<int>(QGuiApplication::screens().size()));
    ASSERT_GE(monitors.Count(), 1);
    EXPECT_EQ(monitors.At(0).GetScreenRect(), QGuiApplication::screens().front()->geometry());
    EXPECT_THROW(monitors.At(monitors.Count()), std::out_of_range);
    EXPECT_THROW(monitors.At(-1), std::out_of_range);
    EXPECT_EQ(CMonitor().GetScreenRect(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(CMonitor::FromCursor().IsValid());
    QWidget window;
    window.setGeometry(QGuiApplication::primaryScreen()->geometry().center().x(), 10, 50, 50);
    EXPECT_EQ(CMonitor::FromWindow(&window).Screen(), QGuiApplication::primaryScreen());
}

// Foldable splitter ---------------------------------------------------------------------------------------------------

struct SplitterCase {
    int orientation;
    int side;
    bool folded;
    QRect first;
    QRect bar;
    QRect second;
};

TEST(FoldableSplitter, PlacementTable)
{
    // W = 800, H = 600, S = 100, T = 4; a folded pane is moved to nothing.
    const QRect none(0, 0, 0, 0);
    const SplitterCase cases[] = {
        {0, 0, false, {0, 0, 100, 600}, {100, 0, 4, 600}, {104, 0, 696, 600}},
        {0, 0, true, none, {0, 0, 4, 600}, {4, 0, 796, 600}},
        {0, 2, false, {0, 0, 700, 600}, {700, 0, 4, 600}, {704, 0, 96, 600}},
        {0, 2, true, {0, 0, 796, 600}, {796, 0, 4, 600}, none},
        {1, 1, false, {0, 0, 800, 100}, {0, 100, 800, 4}, {0, 104, 800, 496}},
        {1, 1, true, none, {0, 0, 800, 4}, {0, 4, 800, 596}},
        {1, 3, false, {0, 0, 800, 500}, {0, 500, 800, 4}, {0, 504, 800, 96}},
        {1, 3, true, {0, 0, 800, 596}, {0, 596, 800, 4}, none},
    };
    for (const SplitterCase& c : cases) {
        QWidget parent;
        parent.resize(800, 600);
        QWidget first(&parent);
        QWidget second(&parent);
        CFoldableSplitter splitter;
        ASSERT_TRUE(splitter.Create(&parent));
        splitter.orientation = c.orientation;
        splitter.foldSide = c.side;
        splitter.paneSize = 100;
        splitter.thickness = 4;
        splitter.SetFolded(c.folded);
        splitter.SetPanes(&first, &second);
        const std::string what = std::to_string(c.orientation) + "/" + std::to_string(c.side) + (c.folded ? " folded" : "");
        EXPECT_EQ(first.geometry(), c.first) << what;
        EXPECT_EQ(splitter.geometry(), c.bar) << what;
        EXPECT_EQ(second.geometry(), c.second) << what;
    }
}

TEST(FoldableSplitter, TheEventMonitorsBarFoldsLeftAndItsButtonToggles)
{
    QWidget parent;
    parent.resize(1000, 500);
    QWidget strip(&parent);
    QWidget wall(&parent);
    CFoldableSplitter splitter;
    ASSERT_TRUE(splitter.Create(&parent));
    EXPECT_EQ(splitter.property("controlId").toInt(), CFoldableSplitter::kControlId);
    splitter.SetPanes(&strip, &wall);
    EXPECT_EQ(strip.geometry(), QRect(0, 0, 247, 500));
    EXPECT_EQ(splitter.geometry(), QRect(247, 0, 1, 500));
    EXPECT_EQ(wall.geometry(), QRect(248, 0, 752, 500));
    ASSERT_TRUE(splitter.CreateFoldButton());
    splitter.RecalcLayout();
    EXPECT_EQ(splitter.FoldButton().geometry(), QRect(0, 249, 1, 1)) << "as long as the bar is thick";

    splitter.ToggleFold();
    EXPECT_TRUE(splitter.IsFolded());
    EXPECT_EQ(splitter.arrowDirection, CFoldableSplitter::kRight) << "the arrow shows where a click moves the bar";
    EXPECT_EQ(wall.geometry(), QRect(1, 0, 999, 500));
    EXPECT_EQ(strip.geometry(), QRect(0, 0, 0, 0));

    // The button's click reaches the splitter as its command.
    splitter.thickness = 12;
    splitter.RecalcLayout();
    parent.show();
    uitest::Flush();
    QTest::mouseClick(&splitter.FoldButton(), Qt::LeftButton);
    EXPECT_FALSE(splitter.IsFolded());
    EXPECT_EQ(splitter.arrowDirection, CFoldableSplitter::kLeft);
    EXPECT_EQ(strip.geometry(), QRect(0, 0, 247, 500));
    splitter.OnCommand(12345);
    EXPECT_FALSE(splitter.IsFolded()) << "other commands do nothing";

    splitter.orientation = 7;
    const QRect before = wall.geometry();
    splitter.ToggleFold();
    EXPECT_EQ(wall.geometry(), before) << "an unknown orientation places nothing";
}

TEST(FoldableSplitter, ArrowTriangles)
{
    std::array<QPoint, 3> p{};
    const QRect r(0, 0, 10, 20);
    ASSERT_TRUE(CFoldableSplitter::CFoldButton::CalcArrow(0, 0, r, p));
    EXPECT_EQ(p, (std::array<QPoint, 3>{QPoint(10, 0), QPoint(10, 20), QPoint(0, 10)}));
    ASSERT_TRUE(CFoldableSplitter::CFoldButton::CalcArrow(1, 3, QRect(0, 0, 20, 10), p));
    EXPECT_EQ(p, (std::array<QPoint, 3>{QPoint(0, 0), QPoint(20, 0), QPoint(10, 10)}));
    EXPECT_FALSE(CFoldableSplitter::CFoldButton::CalcArrow(0, 1, r, p)) << "an up arrow on a vertical bar";
    EXPECT_EQ(p[2], QPoint(10, 10)) << "the points stay";
}

// Pop-up container ----------------------------------------------------------------------------------------------------

class FilterPage : public CPopupPageBase {
public:
    FilterPage()
    {
        resize(180, 120);
        ok.setParent(this);
        ok.setText("OK");
        ok.setGeometry(10, 80, 60, 25);
        connect(&ok, &QPushButton::clicked, this, [this] { Publish(kCloseUpTopic, 7, 0); });
    }
    void reject() override { Publish(kCloseUpTopic, 0, 0); }
    QPushButton ok;
};

TEST(PopupContainer, AdoptsThePageSizesToItAndGivesItBack)
{
    QWidget owner;
    owner.resize(300, 200);
    FilterPage page;
    page.setParent(&owner);
    CPopupContainer container;
    container.SetContent(&page);  // before the window exists
    EXPECT_EQ(page.parentWidget(), &owner);
    ASSERT_TRUE(container.Create(&owner, 33));
    EXPECT_EQ(page.parentWidget(), &container) << "adopted when the window is made";
    EXPECT_EQ(container.size(), QSize(180, 120));
    EXPECT_EQ(page.pos(), QPoint(0, 0));
    EXPECT_TRUE(container.isWindow());

    FilterPage other;
    other.resize(90, 40);
    container.SetContent(&other);
    EXPECT_EQ(page.parentWidget(), &owner) << "the first page goes back";
    EXPECT_EQ(container.size(), QSize(90, 40));
    container.SetContent(&other);
    EXPECT_EQ(other.GetSubscriberCount(), 1) << "set again: subscribed once";
    container.SetContent(nullptr);
    EXPECT_EQ(other.GetSubscriberCount(), 0);
    EXPECT_EQ(other.parentWidget(), nullptr);
}

TEST(PopupContainer, CloseUpEscapeAndOtherTopics)
{
    QWidget owner;
    FilterPage page;
    CPopupContainer container;
    container.Create(&owner, 1);
    container.SetContent(&page);
    std::vector<std::pair<int, uintptr_t>> calls;
    container.SetCloseCallback([&](int code, uintptr_t argument) {
        calls.emplace_back(code, argument);
        return intptr_t(5);
    });
    container.show();
    uitest::Flush();
    page.Publish("MSG_SOMETHING_ELSE", 1, 2);
    EXPECT_TRUE(container.isVisible()) << "another topic leaves it open";
    QTest::mouseClick(&page.ok, Qt::LeftButton);
    EXPECT_FALSE(container.isVisible());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<int, uintptr_t>(1, 7)));

    // Escape with the page focused goes to the page, whose cancel closes up: one call.
    container.show();
    page.setFocus();
    uitest::Flush();
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_FALSE(container.isVisible());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].second, 0u);

    // Escape meant for the container itself.
    container.show();
    container.setFocus();
    uitest::Flush();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&container, &escape);
    EXPECT_FALSE(container.isVisible());
    EXPECT_EQ(calls.size(), 3u);
}

// Snapshot flash -------------------------------------------------------------------------------------------------------

// A 24-bit BMP file whose every pixel tells where it is: blue = x mod 256, green = y, red = x / 256.
std::vector<uint8_t> MakeBmp(int width, int height)
{
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> file(54 + stride * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            file[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = file.data() + 54 + stride * (height - 1 - y);  // bottom-up
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = static_cast<uint8_t>(x & 0xFF);
            row[x * 3 + 1] = static_cast<uint8_t>(y);
            row[x * 3 + 2] = static_cast<uint8_t>(x >> 8);
        }
    }
    return file;
}

TEST(SplashScreenEx, AnOddWidth24BitPictureIsNotSkewed)
{
    const std::vector<uint8_t> bmp = MakeBmp(1023, 40);
    CSplashScreenEx flash;
    flash.Create(nullptr);
    ASSERT_TRUE(flash.SetBmpFile(bmp.data(), bmp.size()));
    const QImage& picture = flash.Picture();
    ASSERT_EQ(picture.size(), QSize(1023, 40));
    int wrong = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 1023; ++x) {
            const QRgb p = picture.pixel(x, y);
            wrong += (qBlue(p) != (x & 0xFF) || qGreen(p) != y || qRed(p) != (x >> 8)) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0) << "every row starts where the padded stride says";
    // What the window shows is the picture.
    flash.style &= ~CSplashScreenEx::kFadeIn;
    flash.Show();
    uitest::Flush();
    const QImage shown = flash.grab().toImage().copy(0, 0, 1023, 40);  // pixel for pixel at any scaling
    EXPECT_EQ(qGreen(shown.pixel(500, 30)), 30);
    EXPECT_EQ(qBlue(shown.pixel(1022, 5)), 1022 & 0xFF);

    EXPECT_FALSE(flash.SetBmpFile(bmp.data(), 60)) << "a file cut short";
    EXPECT_FALSE(flash.SetPicture(bmp.data() + 54, 1023 * 3 * 40, 1023, 40, 3))
        << "unpadded rows are too short for an odd width";
    EXPECT_EQ(flash.Picture().size(), QSize(1023, 40)) << "the previous picture stays";
}

TEST(SplashScreenEx, MalformedBmpFilesAreRefused)
{
    const std::vector<uint8_t> good = MakeBmp(5, 3);
    auto with = [&](size_t at, uint32_t value, int bytes) {
        std::vector<uint8_t> file = good;
        for (int i = 0; i < bytes; ++i) {
            file[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
        return file;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"no signature", with(0, 'X', 1)},
        {"pixels beyond the file", with(10, 5000, 4)},
        {"a width the pixels cannot hold", with(18, 0x7FFFFFFF, 4)},
        {"a height the pixels cannot hold", with(22, 0x00FFFFFF, 4)},
        {"rows top-down", with(22, static_cast<uint32_t>(-3), 4)},
        {"8 bits with a palette", with(28, 8, 2)},
        {"compressed", with(30, 1, 4)},
        {"only the header", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
    };
    for (const Case& c : cases) {
        CSplashScreenEx flash;
        flash.Create(nullptr);
        EXPECT_FALSE(flash.SetBmpFile(c.file.data(), c.file.size())) << c.what;
        EXPECT_TRUE(flash.Picture().isNull()) << c.what;
    }
    CSplashScreenEx flash;
    flash.Create(nullptr);
    EXPECT_TRUE(flash.SetBmpFile(good.data(), good.size()));
}

TEST(SplashScreenEx, CentredOnTheWorkAreaAndGoneAfterHalfASecond)
{
    QWidget display;
    display.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(10, 10, -10, -10));
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QPointer<CSplashScreenEx> flash = CSplashScreenEx::Flash(&display, picture);
    ASSERT_TRUE(flash);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QSize shown(qCeil(200 / ratio), qCeil(100 / ratio));
    EXPECT_EQ(flash->ShownSize(), shown) << "the picture's pixels as the screen's";
    EXPECT_EQ(flash->geometry(), QRect(QPoint(work.left() + (work.width() - shown.width()) / 2,
                                              work.top() + (work.height() - shown.height()) / 2),
                                       shown));
    EXPECT_TRUE(flash->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(flash->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "the wall keeps the focus";
    // Shadowed: a dark window under the flash, moved right and down; this flash's and every later one's.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(flash);
        QPointer<QWidget> shadow = flash->Shadow();
        ASSERT_TRUE(shadow) << round;
        EXPECT_TRUE(shadow->isVisible()) << round;
        EXPECT_EQ(shadow->geometry(),
                  flash->geometry().translated(CSplashScreenEx::kShadowOffset, CSplashScreenEx::kShadowOffset))
            << round;
        EXPECT_TRUE(shadow->windowFlags().testFlag(Qt::WindowTransparentForInput)) << round;
        if (round == 0 && !qEnvironmentVariableIsEmpty("ZEM_UI_SCREENSHOT_DIR")) {
            // The flash and its shadow as the screen shows them.
            QTest::qWait(100);
            const QRect around = flash->geometry().adjusted(-20, -20, 20, 20);
            const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(),
                                                                               around.width(), around.height());
            screen.save(qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR") + QString("/flash_shadow_dpr%1.png")
                                                                            .arg(qRound(ratio)));
        }
        EXPECT_TRUE(uitest::WaitFor([&] { return flash.isNull() && shadow.isNull(); }, 3000))
            << "the flash deletes itself, its shadow with it";
        flash = CSplashScreenEx::Flash(&display, picture);
    }

    CSplashScreenEx big;
    big.Create(&display);
    QImage huge(qRound((work.width() + 400) * ratio), 50, QImage::Format_RGB32);
    big.SetPicture(huge);
    EXPECT_EQ(big.Position().x(), work.left() - 200) << "a picture wider than the work area is centred all the same";
}

// Edit ------------------------------------------------------------------------------------------------------------------

TEST(EditEx, TheTextLineIsCentredBetweenTwoBands)
{
    QWidget dialog;
    CEditEx edit(&dialog);
    edit.resize(200, 40);
    const int h = edit.LineHeight();
    ASSERT_GT(h, 5);
    const int d = 40 / 2 + h / 2;
    EXPECT_EQ(edit.UpperBand(), QRect(0, 0, 200, 40 - d));
    EXPECT_EQ(edit.LowerBand(), QRect(0, d, 200, 40 - d));
    edit.resize(200, 60);
    EXPECT_EQ(edit.LowerBand().top(), 60 / 2 + h / 2) << "resizing recomputes the bands";
    EXPECT_EQ(edit.textMargins(), QMargins(2, 0, 2, 0));
    edit.SetBorder(false);
    EXPECT_EQ(edit.textMargins(), QMargins(0, 0, 0, 0));
    edit.SetSunkenEdge(true);
    EXPECT_TRUE(edit.UpperBand().isNull()) << "a standard edit has no bands";
    EXPECT_TRUE(edit.hasFrame());

    CEditEx readOnly(&dialog);
    readOnly.setReadOnly(true);
    EXPECT_EQ(readOnly.BandColour(), readOnly.palette().color(QPalette::Button));
    CEditEx plain(&dialog);
    EXPECT_EQ(plain.BandColour(), plain.palette().color(QPalette::Base));
}

// The outline of a centred box covers its edge pixels exactly, one pixel wide on every side, at device pixel
// ratio 1 and 2: the pixels on the edge are black, the pixels next inside them are the box's own colour.
TEST(EditEx, TheOutlineLiesOnTheEdgePixelsOfTheBox)
{
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        QWidget dialog;
        CEditEx edit(&dialog);
        QPalette colours = edit.palette();
        colours.setColor(QPalette::Base, Qt::white);
        edit.setPalette(colours);
        edit.resize(120, 30);
        ASSERT_GT(edit.UpperBand().height(), 2);
        QImage image(edit.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::red);
        edit.render(&image);
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        const int middleX = image.width() / 2;
        const int middleY = image.height() / 2;
        const auto at = [&image](int x, int y) { return image.pixelColor(x, y); };
        for (int d = 0; d < ratio; ++d) {
            // Across the top and the bottom, down the left and the right side.
            for (int x = 0; x <= right; ++x) {
                ASSERT_EQ(at(x, d), QColor(Qt::black)) << "top, " << x << "," << d;
                ASSERT_EQ(at(x, bottom - d), QColor(Qt::black)) << "bottom, " << x << "," << bottom - d;
            }
            for (int y = 0; y <= bottom; ++y) {
                ASSERT_EQ(at(d, y), QColor(Qt::black)) << "left, " << d << "," << y;
                ASSERT_EQ(at(right - d, y), QColor(Qt::black)) << "right, " << right - d << "," << y;
            }
        }
        EXPECT_EQ(at(middleX, ratio), QColor(Qt::white)) << "below the top line";
        EXPECT_EQ(at(middleX, bottom - ratio), QColor(Qt::white)) << "above the bottom line";
        EXPECT_EQ(at(ratio, middleY), QColor(Qt::white)) << "right of the left line";
        EXPECT_EQ(at(right - ratio, middleY), QColor(Qt::white)) << "left of the right line";
    }
}

TEST(EditEx, TheHintShowsWhileEmptyAndUnfocused)
{
    QWidget dialog;
    CEditEx edit(&dialog);
    QLineEdit other(&dialog);
    edit.SetCueText("Login ID");
    dialog.show();
    other.setFocus();
    uitest::Flush();
    EXPECT_TRUE(edit.ShowsCue());
    edit.setFocus();
    uitest::Flush();
    if (edit.hasFocus()) {
        EXPECT_FALSE(edit.ShowsCue()) << "focused: no hint";
    }
    edit.setText("admin");
    other.setFocus();
    uitest::Flush();
    EXPECT_FALSE(edit.ShowsCue());
    edit.clear();
    EXPECT_TRUE(edit.ShowsCue());
}

// Label -----------------------------------------------------------------------------------------------------------------

TEST(LabelEx, DefaultsSettersAndLineBands)
{
    QWidget parent;
    CLabelEx label;
    EXPECT_FALSE(label.Create(nullptr));
    ASSERT_TRUE(label.Create(&parent));
    EXPECT_EQ(label.property("controlId").toInt(), CLabelEx::kControlId);
    EXPECT_EQ(label.backgroundColour, 0xFFFF0000u);
    EXPECT_EQ(label.textColour, 0xFFFFFFFFu);
    EXPECT_EQ(label.GetFontName(), "Arial");
    EXPECT_FALSE(label.SetFontName("No Such Family Anywhere"));
    EXPECT_EQ(label.GetFontName(), "Arial");
    label.resize(300, 200);
    EXPECT_EQ(label.LineRect(0, 1), QRectF(0, 0, 300, 200)) << "one line: the whole label";
    EXPECT_EQ(label.LineRect(2, 3), QRectF(0, 60, 300, 30)) << "line 3 of 3 in its 30-pixel band";
    label.SetGrayText();
    EXPECT_EQ(label.textColour, 0xFFCCCCCCu);
    label.HideBorder();
    EXPECT_EQ(label.borderColour, 0u);
    label.SetBackColor(0xFF00FF00);
    EXPECT_EQ(label.Render(1.0).pixelColor(150, 100), QColor(0, 255, 0));
    label.enabledLook = false;
    const QColor grey = label.Render(1.0).pixelColor(150, 5);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_NEAR(grey.red(), 150, 2) << "0.59 of full green";
    EXPECT_TRUE(CLabelEx::IsValidWindow(&label));
    EXPECT_FALSE(CLabelEx::IsValidWindow(static_cast<QWidget*>(nullptr)));
    EXPECT_FALSE(CLabelEx::IsValidWindow(WId(0)));
}

// The em size keeps its fraction: a 20.4-pixel text is wider than a 20-pixel one.
TEST(LabelEx, FractionalFontSizes)
{
    QWidget parent;
    CLabelEx label;
    ASSERT_TRUE(label.Create(&parent));
    label.resize(600, 60);
    label.SetBackColor(0xFF000000);
    label.HideBorder();
    label.horizontalAlignment = CLabelEx::kNear;
    label.SetText("MMMMMMMMMMMMMMMM");
    const auto inkRight = [&label](float size) {
        label.SetFontSize(size);
        const QImage picture = label.Render(1.0);
        int right = -1;
        for (int x = 0; x < picture.width(); ++x) {
            for (int y = 0; y < picture.height(); ++y) {
                if (qGray(picture.pixel(x, y)) > 128) {
                    right = x;
                }
            }
        }
        return right;
    };
    const int at20 = inkRight(20.0F);
    EXPECT_LT(at20, inkRight(20.4F));
    EXPECT_GT(at20, inkRight(19.6F));
}

// Picture box -----------------------------------------------------------------------------------------------------------

TEST(PictureBox, ScalesToTheClientAndKeepsItsPictureOnANullOne)
{
    CPictureBox box;
    box.resize(320, 240);
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 480; ++y) {
        for (int x = 320; x < 640; ++x) {
            picture.setPixel(x, y, qRgb(200, 0, 0));
        }
    }
    box.SetPicture(picture);
    EXPECT_EQ(box.Scaled(box.size(), 1.0).size(), QSize(320, 240)) << "shrunk to exactly the client area";
    box.SetPicture(QImage());
    EXPECT_TRUE(box.HasPicture()) << "a null picture keeps the current one";
    box.UseBicubicResampling();
    const QImage smooth = box.Scaled(box.size(), 1.0);
    EXPECT_EQ(smooth.size(), QSize(320, 240));
    EXPECT_EQ(QColor(smooth.pixel(300, 100)), QColor(200, 0, 0));
    EXPECT_EQ(box.Scaled(box.size(), 2.0).size(), QSize(640, 480)) << "resampled at the screen's pixels";
    EXPECT_EQ(CPictureBox::GetInterpolationMethod(4), 4u);
    EXPECT_EQ(CPictureBox::GetInterpolationMethod(2), 2u);
    EXPECT_EQ(CPictureBox::GetInterpolationMethod(19), 2u);
    EXPECT_EQ(CPictureBox::GetInterpolationMethod(0), 2u);
    box.ClearPicture();
    EXPECT_FALSE(box.HasPicture());
    box.SetNoImagePicture();
    ASSERT_TRUE(box.HasPicture());
    EXPECT_EQ(box.Picture().size(), QSize(275, 150));
    const QImage shown = box.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(320, 240) * box.devicePixelRatioF());
}

// Countdown closer --------------------------------------------------------------------------------------------------

TEST(CountdownCloser, CountsDownInTheButtonThenClosesWithTheDefault)
{
    QWidget window;
    QPushButton ok("OK ", &window);
    window.show();
    int64_t now = 1000;
    CCountdownCloser closer;
    closer.SetClock([&] { return now; });
    closer.SetWindows(&window, &ok);
    closer.SetTimeLimit(10);
    closer.SetDefaultResult(2);
    closer.Start();
    EXPECT_TRUE(closer.IsRunning());
    std::vector<QString> texts;
    for (int s = 1; s <= 9; ++s) {
        now = 1000 + s;
        closer.Tick();
        texts.push_back(ok.text());
    }
    EXPECT_EQ(texts.front(), "OK (9)");
    EXPECT_EQ(texts.back(), "OK (1)");
    EXPECT_TRUE(window.isVisible());
    now = 1010;
    closer.Tick();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(closer.TimedOut());
    closer.Tick();  // after the end: nothing
    int result = 1;
    closer.Stop(result);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(closer.IsRunning());

    CCountdownCloser early;
    early.SetClock([&] { return now; });
    early.SetWindows(&window, &ok);
    early.SetTimeLimit(10);
    early.Start();
    int kept = 1;
    early.Stop(kept);
    EXPECT_EQ(kept, 1) << "stopped before the end: the result stays";

    CCountdownCloser none;
    none.SetTimeLimit(0);
    none.Start();
    EXPECT_FALSE(none.IsRunning()) << "a limit of 0 starts no timer";
}

}  // namespace
