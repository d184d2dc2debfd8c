// Screenshots of the skinned windows compared with committed pictures (see GoldenImage.h).
#include "core/DateTime.h"
#include "ui/controls/Calendar.h"
#include "ui/controls/ClockControl.h"
#include "ui/controls/ColorControls.h"
#include "ui/controls/ColorPickerCombo.h"
#include "ui/controls/ComboTree.h"
#include "ui/controls/CustomEdit.h"
#include "ui/controls/DrawControl.h"
#include "ui/controls/DlgBase.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/ListSortKeys.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/ScheduleCtrl.h"
#include "ui/controls/SkinIds.h"
#include "ui/controls/Slider.h"
#include "ui/controls/Splitter.h"
#include "ui/controls/TabPage.h"
#include "ui/controls/TriStateTreeCtrl.h"
#include "ui/windows/ClockTitleBar.h"
#include "ui/windows/EditEx.h"
#include "ui/windows/FoldableSplitter.h"
#include "ui/windows/LabelEx.h"
#include "ui/windows/ListBoxEx.h"
#include "ui/windows/MenuEx.h"
#include "ui/windows/NavigationBar.h"
#include "ui/windows/PictureBox.h"
#include "ui/windows/PopupMessageWnd.h"
#include "ui/windows/ScrollBarEx.h"
#include "ui/windows/SkinPopupMenu.h"
#include "ui/windows/SliderWnd.h"

#include "GoldenImage.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>

namespace {

// A dialog as the application builds them: caption bar with buttons, panels and two buttons.
class CSampleDialog : public CDlgBase {
public:
    CSampleDialog()
    {
        TITLEBAR_INFO& bar = TitleBarInfo();
        bar.leftId = skin::kCaptionLeft;
        bar.middleId = skin::kCaptionMiddle;
        bar.rightId = skin::kCaptionRight;
        bar.iconId = skin::kCaptionIcon;
        bar.iconCount = 1;
        bar.caption = "Camera settings";
        bar.captionFont.Set(0, 13, 700, 0xFFFFFF, "DejaVu Sans", DT_CENTER);
        bar.minimizeId = skin::kCaptionMinimize;
        bar.maximizeId = skin::kCaptionMaximize;
        bar.restoreId = skin::kCaptionRestore;
        bar.closeId = skin::kCaptionClose;
        bar.barId = 100;
        for (CFontSpec* font : {&m_labelFont, &m_textFont}) {
            font->face = "DejaVu Sans";
            *font = CFontSpec(*font);
        }
        resize(420, 250);
    }

    bool OnInitDialog() override
    {
        const bool made = CDlgBase::OnInitDialog();
        const char* captions[] = {"Apply", "Cancel"};
        for (int i = 0; i < 2; ++i) {
            m_buttons[i] = std::make_unique<CIButton>();
            m_buttons[i]->Create(this, 1000 + i);
            m_buttons[i]->SetBitmap(skin::kMessageBoxButton, 15);
            m_buttons[i]->SizeToImage();
            CFontSpec font;
            font.Set(0, 12, 400, 0xCCCCCC, "DejaVu Sans", DT_CENTER);
            m_buttons[i]->SetCaptionWithFont(font, captions[i], 0xCCCCCC, 0xFFFFFF, 0xFFFFFF, 0x808080);
            m_buttons[i]->setFocusPolicy(Qt::NoFocus);
            m_buttons[i]->move(width() - 3 - 10 - (2 - i) * 93 + 5, height() - 3 - 10 - 28);
        }
        return made;
    }

    void DrawContent(QPainter& painter) override
    {
        QRect panel(16, 46, 190, 140);
        DrawTitledPanel(painter, panel, "Stream", 0x262626);
        QRect label(222, 52, 180, 40);
        DrawGroupLabel(painter, label, "Recording");
        QRect band(216, 100, 190, 40);
        DrawBand(painter, band, "Motion: on", 0x3A3A3A);
    }

private:
    std::unique_ptr<CIButton> m_buttons[2];
};

void CompareWithGolden(QWidget& window, const std::string& name)
{
    uitest::CompareWithGolden(window, name, QString(ZEM_UI_TEST_DIR) + "/golden");
}

TEST(ScreenshotTest, DialogWithTitleBarAndButtons)
{
    CSampleDialog dialog;
    dialog.move(100, 100);
    dialog.show();
    uitest::Flush();
    CompareWithGolden(dialog, "dialog");
}

TEST(ScreenshotTest, MessageBox)
{
    CDlgMessageBox box("Delete layout", "Delete the layout \"Lobby 4x4\"?\nIts cameras stay as they are.", 3,
                       nullptr);
    MessageBoxFonts fonts = DefaultMessageBoxFonts();
    for (CFontSpec* font : {&fonts.caption, &fonts.whiteNormal, &fonts.greyNormal, &fonts.greyLarge}) {
        font->Set(font->style, font->height, font->weight, font->colour, "DejaVu Sans", font->format);
    }
    ApplyMessageBoxSkin(box, fonts);
    box.SetButtonText(CDlgMessageBox::kYes, "Yes");
    box.SetButtonText(CDlgMessageBox::kNo, "No");
    box.SetButtonText(CDlgMessageBox::kCancel, "Cancel");
    box.show();
    uitest::Flush();
    CompareWithGolden(box, "messagebox");
}

TEST(ScreenshotTest, TabPage)
{
    QWidget window;
    window.resize(560, 200);
    window.setStyleSheet("background: #2F2F2F;");
    CTopTabPage page(&window);
    page.setGeometry(0, 0, 560, 200);
    for (CFontSpec* font : {&page.SelectedFont(), &page.NormalFont()}) {
        font->Set(font->style, font->height, font->weight, font->colour, "DejaVu Sans", font->format);
    }
    page.SetFixedTextWidth(0);
    const char* titles[] = {"Lobby", "Parking B2", "Loading dock"};
    for (int i = 0; i < 3; ++i) {
        auto* content = new QWidget;
        content->setAutoFillBackground(true);
        content->setStyleSheet("background: #262626;");
        page.AddTab(i + 1, titles[i], content);
    }
    page.SelectTab(2, false);
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "tabpage");
}

// A window in the background colour of the skinned dialogs, for the controls that sit on them.
void MakeDarkPanel(QWidget& window, int width, int height)
{
    window.resize(width, height);
    window.setObjectName("panel");
    window.setStyleSheet("QWidget#panel { background: #2F2F2F; }");
}

TEST(ScreenshotTest, ReportList)
{
    QWidget window;
    MakeDarkPanel(window, 460, 210);
    CListCtrlEx list(&window);
    list.setGeometry(10, 10, 440, 190);
    CFontSpec font;
    font.Set(0, 12, 400, 0x333333, "DejaVu Sans", DT_CENTER);
    auto column = [](const char* title, int32_t kind, int width, int32_t format) {
        LISTCTRL_COLUMN c;
        c.title = title;
        c.kind = kind;
        c.width = width;
        c.sortable = 1;
        c.ascending = 1;
        c.format = format;
        return c;
    };
    list.SetRowHeight();
    list.SetupColumns(&font,
                      {column("No.", listkind::kRowNumber, 40, LVCFMT_CENTER), column("Camera", listkind::kText, 118, LVCFMT_LEFT),
                       column("Event", listkind::kText, 110, LVCFMT_LEFT), column("Resolution", listkind::kPictureSize, 92, LVCFMT_RIGHT),
                       column("Bit rate of the main stream", listkind::kBitRate, 78, LVCFMT_RIGHT)},
                      0, -1);
    list.SetOddRowColors(0x333333, 0xF6F3F0);
    const char* rows[][5] = {{"1", "Lobby 1", "Intrusion", "1920x1080", "4Mbps"},
                             {"2", "Gate north", "Loitering", "1280x720", "2048Kbps"},
                             {"3", "정문 카메라", "Line crossing", "3840x2160", "8Mbps"},
                             {"4", "Parking B2", "Intrusion", "640x480", "512Kbps"},
                             {"5", "Loading dock with a long name", "Crowd", "1920x1080", "6Mbps"}};
    for (auto& row : rows) {
        const int r = list.SetCellText(list.GetItemCount(), 0, row[0], 0);
        for (int c = 1; c < 5; ++c) {
            list.SetCellText(r, c, row[c]);
        }
    }
    window.show();
    uitest::Flush();
    QHeaderView* header = list.horizontalHeader();  // sorted by resolution, ascending
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + 5, 10));
    list.SelectRow(2);
    uitest::Flush();
    CompareWithGolden(window, "reportlist");
}

TEST(ScreenshotTest, Trees)
{
    QWidget window;
    MakeDarkPanel(window, 460, 230);
    CTriStateTreeCtrl classes(&window);
    classes.setGeometry(10, 10, 210, 210);
    classes.SetImageStrip(skin::kTriStateChecks, 16, 1);
    const TreeItem all = classes.InsertItemWithData("All classes", kRootItem, 1);
    const TreeItem people = classes.InsertItemWithData("People", all, 2);
    const TreeItem person = classes.InsertItemWithData("Person", people, 3);
    classes.InsertItemWithData("Face", people, 4);
    const TreeItem vehicles = classes.InsertItemWithData("Vehicles", all, 5);
    for (const char* name : {"Car", "Bus", "Truck"}) {
        classes.InsertItemWithData(name, vehicles, 6);
    }
    classes.SetCheckStateRecursive(all, CTriStateTreeCtrl::kUnchecked);
    classes.SetCheckStateRecursive(classes.GetChildItem(vehicles), CTriStateTreeCtrl::kChecked);
    classes.SetCheckState(person, CTriStateTreeCtrl::kChecked);
    classes.UpdateAncestorsCheckState(people);
    classes.UpdateAncestorsCheckState(vehicles);
    for (TreeItem item : {all, people, vehicles}) {
        classes.Expand(item, TVE_EXPAND);
    }
    classes.SelectItem(vehicles);

    CTreeCtrlEx devices(&window);
    devices.setGeometry(230, 50, 220, 170);
    devices.SetInactiveSelBkColor(0xD9D9D9);
    const TreeItem site = devices.InsertItemWithData("Head office", kRootItem, 1);
    std::vector<TreeItem> cameras;
    for (const char* name : {"Lobby 1", "Lobby 2", "Gate north", "Parking B2"}) {
        cameras.push_back(devices.InsertItemWithData(name, site, 2));
    }
    devices.InsertItemWithData("Warehouse", kRootItem, 3);
    devices.Expand(site, TVE_EXPAND);
    devices.SetItemSelected(cameras[1], true);
    devices.SetItemSelected(cameras[2], true);

    ComboTree combo;
    combo.Create(QRect(230, 10, 220, 26), &window, 220);
    combo.AddString("Head office/Lobby 1");
    combo.SelectString("Head office/Lobby 1");
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "trees");
}

TEST(ScreenshotTest, OpenComboTreeWithCheckBoxes)
{
    QWidget window;
    window.setGeometry(40, 40, 300, 60);
    ComboTree combo;
    combo.SetCheckBoxes(true);
    ASSERT_TRUE(combo.Create(QRect(10, 10, 220, 26), &window, 240));
    for (const char* path : {"Head office/Lobby 1", "Head office/Lobby 2", "Head office/Gate north",
                             "Warehouse/Dock camera with a long name that does not fit"}) {
        combo.AddString(path);
    }
    window.show();
    uitest::Flush();
    combo.ShowDropDown();
    ComboTreeDropList& tree = *combo.GetTree();
    tree.EnsureVisible(tree.FindItemByPath("Head office/Gate north"));
    tree.EnsureVisible(tree.FindItemByPath("Warehouse/Dock camera with a long name that does not fit"));
    tree.ToggleCheck(tree.FindItemByPath("Head office/Lobby 2"));
    tree.SelectItem(tree.FindItemByPath("Head office/Gate north"));
    combo.SetDroppedWidth(240);
    tree.resize(240, 160);
    uitest::Flush();
    CompareWithGolden(tree, "combotree_open");
    combo.Cancel();
}

TEST(ScreenshotTest, Calendar)
{
    QWidget window;
    MakeDarkPanel(window, 272, 256);
    CCalendar calendar;
    calendar.Create(QRect(10, 10, 252, 236), &window);
    CalendarArea title;
    title.rect = QRect(44, 8, 164, 30);
    title.font.Set(0, 15, 700, 0xFFFFFF, "DejaVu Sans", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CalendarArea names;
    names.rect = QRect(8, 46, 236, 22);
    names.font.Set(0, 11, 400, 0xBBBBBB, "DejaVu Sans", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CalendarArea days;
    days.rect = QRect(8, 72, 236, 156);
    days.font.Set(0, 12, 400, 0xE6E6E6, "DejaVu Sans", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    calendar.SetStyle(title, names, days, {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"});
    calendar.CreatePrevButton();
    calendar.CreateNextButton();
    SetSystemDateOrder(kDateOrderYMD);
    calendar.SetDate({2020, 8, 20});
    calendar.AddMarkedDate({2020, 8, 7});
    calendar.AddMarkedDate({2020, 8, 12});
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "calendar");
    SetSystemDateOrder(0);
}

TEST(ScreenshotTest, ClocksOnAPanel)
{
    QWidget window;
    MakeDarkPanel(window, 330, 150);
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 12;
    local.tm_min = 30;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    const int64_t time = static_cast<int64_t>(std::mktime(&local));
    const int layouts[] = {3, 2, 5};
    std::unique_ptr<CClockControl> clocks[3];
    for (int i = 0; i < 3; ++i) {
        clocks[i] = std::make_unique<CClockControl>(&window);
        clocks[i]->setGeometry(10, 10 + i * 45, 310, 40);
        i == 1 ? clocks[i]->SetDefaultStyle() : clocks[i]->SetDefaultStyle12h();
        clocks[i]->SetLayout(layouts[i]);
        clocks[i]->TimeFont().Set(0, 22, 700, 0xF5F5F5, "DejaVu Sans", 1);
        clocks[i]->DateFont().Set(0, 14, 700, 0xB0B0B0, "DejaVu Sans", 1);
        clocks[i]->SetMargins(6, 0, 6, 0);
        clocks[i]->SetTime(&time);
    }
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "clocks");
}

TEST(ScreenshotTest, SliderSplitterAndSchedule)
{
    QWidget window;
    MakeDarkPanel(window, 560, 330);
    // A threshold and a time line.
    CSlider sliders[2];
    const int widths[2] = {400, 520};
    const int ranges[2][3] = {{20, 90, 70}, {0, 3599, 900}};
    for (int i = 0; i < 2; ++i) {
        sliders[i].Create(0x2F2F2F, skin::kSliderStartCap, skin::kSliderEndCap, skin::kSliderTrack,
                          skin::kSliderThumb, &window, i + 1);
        sliders[i].setGeometry(20, 14 + i * 26, widths[i], 20);
        sliders[i].SetRange(ranges[i][0], ranges[i][1]);
        sliders[i].SetPosition(ranges[i][2]);
    }

    QWidget panes(&window);
    panes.setGeometry(0, 70, 560, 260);
    auto* left = new QWidget(&panes);
    left->setStyleSheet("background: #262626;");
    auto* right = new QWidget(&panes);
    right->setStyleSheet("background: #2F2F2F;");
    CSplitter bar;
    bar.Create(&panes, false, 6, left, right);
    bar.SetBarBitmap(skin::kSplitterBar);
    bar.setGeometry(90, 0, 6, 260);
    right->setGeometry(96, 0, 464, 260);
    bar.LayoutPanes();

    CScheduleCtrl schedule(right);
    schedule.setGeometry(4, 10, 456, 240);
    schedule.SetColors(0x262626, 0x4A4A4A);
    schedule.SetSlotsPerHour(2);
    schedule.Font().Set(0, 11, 400, 0xCCCCCC, "DejaVu Sans", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    schedule.FillCells(0x262626);
    schedule.SetPaintValue(0xB58515);
    schedule.FillBetween({schedule.SlotLeft(16) + 1, schedule.DayTop(1) + 1}, {schedule.SlotLeft(35) + 1, schedule.DayTop(5) + 1});
    schedule.SetPaintValue(0x3C8C3C);
    schedule.FillHourAt({schedule.HourLeft(20) + 2, 10});
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "slider_splitter_schedule");
}

TEST(ScreenshotTest, ColourControlsAndEdits)
{
    QWidget window;
    MakeDarkPanel(window, 420, 200);
    window.setFont(QFont("DejaVu Sans", 9));
    CColorStatic label(&window);
    label.setText("Threshold");
    label.setGeometry(14, 14, 120, 22);
    label.SetBkColor(0x262626);
    label.SetTextColor(0xE0E0E0);
    CColorButton check(&window);
    check.setText("Record audio");
    check.setGeometry(150, 16, 10, 20);
    check.SetColor(0x2F2F2F);
    check.SetTextColor(0xE0E0E0);
    check.setChecked(true);
    FitButtonWidthToText(&check);
    CColorButtonT<QPushButton> push(&window);
    push.setText("Apply");
    push.setGeometry(300, 13, 100, 24);
    push.SetColor(0x3A3A3A);
    push.SetTextColor(0xF0F0F0);
    CColorPickerComboBox colours(&window);
    colours.setGeometry(14, 50, 180, 22);
    colours.AddTextOnlyName("All colours");
    colours.AddColor("All colours", 0);
    colours.AddColor("Red", 0x0000FF);
    colours.AddColor("Green", 0x00A000);
    colours.AddColor("Blue", 0xFF6010);
    colours.setCurrentIndex(1);
    colours.SetKeepSelection();
    CCustomEdit hours(&window);
    hours.setGeometry(210, 50, 40, 24);
    hours.SetAllowedValues({"0", "1", "12", "23"});
    hours.SetDarkBackground();
    hours.SetWhiteText();
    hours.SetDarkBorder();
    hours.CenterText();
    hours.SetFontFace("DejaVu Sans", 15);
    hours.ApplyFont();
    hours.SetValueText("12");
    CBorderEdit border(&window);
    border.setGeometry(270, 50, 130, 24);
    border.SetBorderColor(0xB58515);
    border.Edit()->setText("Lobby 1");
    CComboEx drop;
    drop.Create(QRect(14, 90, 180, 24), &window, 9);
    for (const char* name : {"Live", "Playback", "Events"}) {
        drop.AddItem(name);
    }
    drop.Button()->SetText("Playback");
    window.show();
    uitest::Flush();
    drop.OpenList();
    uitest::Flush();
    CompareWithGolden(window, "colour_controls");
    drop.CloseList();
}

// A tile of video with the shapes of an analytics set-up over it.
class SceneTarget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0x35, 0x3A, 0x40));
        gradient.setColorAt(1, QColor(0x18, 0x1A, 0x1C));
        painter.fillRect(rect(), gradient);
    }
};

TEST(ScreenshotTest, DrawingControl)
{
    SceneTarget target;
    target.resize(420, 260);
    CDrawControl control;
    control.Attach(&target);
    auto add = [&](int type, std::vector<QPoint> points, ArgbColor line, ArgbColor fill, int opacity) {
        auto shape = control.CreateObject(type);
        CDrawAppearance look = control.GetAppearance();
        look.lineColor = line;
        look.fillColor = fill;
        look.opacity = opacity;
        shape->SetAppearance(look);
        shape->SetSelectedAppearance(look);
        shape->SetPoints(points);
        control.AddObject(shape);
        return shape;
    };
    // Everything outside the watched area is darkened; the shapes drawn later are not clipped by it.
    auto area = add(kDrawRectangle, {{150, 40}, {400, 240}}, 0xFF000000, 0xFF000000, 45);
    area->SetFill(true);
    area->SetFillOutside(true);
    auto zone = add(kDrawPolygon, {{30, 60}, {130, 40}, {140, 150}, {50, 170}}, 0xFF1585B5, 0xFF1585B5, 100);
    zone->SetSelected(true);
    add(kDrawPolyline, {{180, 200}, {260, 120}, {380, 140}}, 0xFFFFD000, 0, 100);
    auto marked = add(kDrawEllipse, {{300, 60}, {380, 110}}, 0xFF20C040, 0, 100);
    marked->SetMarked(true);
    auto label = add(kDrawLabel, {{170, 60}, {280, 90}}, 0xFF000000, 0xFF1585B5, 70);
    label->SetFill(true);
    label->SetText("Loading dock entrance");
    target.show();
    uitest::Flush();
    CompareWithGolden(target, "drawing");
}

// The window pieces on a dark panel: centred edits, a label, a picture box, a list with its scroll bar, a
// horizontal scroll bar, a folding bar with its arrow and an image slider.
TEST(ScreenshotTest, WindowPieces)
{
    QWidget window;
    MakeDarkPanel(window, 560, 330);
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    CEditEx login(&window);
    login.setFont(font);
    login.setGeometry(12, 12, 200, 30);
    login.SetCueText("Login ID");
    CEditEx filled(&window);
    filled.setFont(font);
    filled.setGeometry(12, 50, 200, 30);
    filled.setText("operator");
    CEditEx readOnly(&window);
    readOnly.setFont(font);
    readOnly.setGeometry(12, 88, 200, 30);
    readOnly.setText("Read only");
    readOnly.setReadOnly(true);

    CLabelEx label;
    label.Create(&window);
    label.setGeometry(12, 130, 200, 80);
    label.SetFontName("DejaVu Sans");
    label.SetFontSize(16.0f);
    label.SetText("Step 2 of 4\r\nChoose the cameras");

    CPictureBox picture(&window);
    picture.setGeometry(12, 220, 200, 100);
    picture.SetNoImagePicture();
    picture.UseBicubicResampling();

    CListBoxEx list(&window);
    list.fontFace = "DejaVu Sans";
    list.setGeometry(226, 12, 200, 160);
    const char* rows[] = {"Lobby 1", "Lobby 2", "Gate north", "Parking B2", "Loading dock", "Warehouse",
                          "Roof east", "Roof west", "Staircase", "Server room"};
    for (const char* text : rows) {
        CListBoxEx::Row row;
        row.text = text;
        list.AddRow(row);
    }
    list.SetCurSel(2);

    CScrollBarEx horizontal;
    horizontal.CreateBar(CScrollBarEx::SBS_HORZ, &window, QRect(226, 184, 200, 20));
    horizontal.SetRange(0, 10);
    horizontal.SetPos(3);

    QWidget holder(&window);
    holder.setGeometry(226, 216, 200, 104);
    QWidget left(&holder);
    QWidget right(&holder);
    left.setAutoFillBackground(true);
    left.setStyleSheet("background: #3A3A3A;");
    CFoldableSplitter splitter;
    splitter.Create(&holder);
    splitter.paneSize = 80;
    splitter.thickness = 10;
    splitter.CreateFoldButton();
    splitter.SetPanes(&left, &right);

    CSliderWnd slider;
    QImage track(8, 6, QImage::Format_ARGB32);
    track.fill(QColor(90, 90, 90));
    QImage filledTrack(8, 6, QImage::Format_ARGB32);
    filledTrack.fill(QColor(21, 133, 181));
    QImage thumb(24, 18, QImage::Format_ARGB32);
    thumb.fill(QColor(21, 133, 181));
    for (int slot : {CSliderWnd::kLeftCap, CSliderWnd::kRightCap, CSliderWnd::kTrack}) {
        slider.Image(slot).SetImage(track);
    }
    slider.Image(CSliderWnd::kFilledLeftCap).SetImage(filledTrack);
    slider.Image(CSliderWnd::kFilledTrack).SetImage(filledTrack);
    slider.Image(CSliderWnd::kThumb).SetImage(thumb);
    slider.Create(&window, QRect(440, 12, 110, 18), 1);
    slider.SetRange(0, 9);
    slider.SetPos(4);

    CScrollBarEx vertical;
    vertical.CreateVertical(&window, QRect(530, 40, 20, 280));
    vertical.SetRange(0, 10);
    vertical.SetPos(5);
    window.show();
    list.setFocus();  // the login edit shows its hint while it has no focus
    uitest::Flush();
    CompareWithGolden(window, "windowpieces");
}

TEST(ScreenshotTest, PopupMessageWindow)
{
    CPopupMessageWnd window;
    TITLEBAR_INFO& bar = window.TitleBarInfo();
    bar.leftId = skin::kCaptionLeft;
    bar.middleId = skin::kCaptionMiddle;
    bar.rightId = skin::kCaptionRight;
    bar.closeId = skin::kCaptionClose;
    bar.buttonFlags = 4;
    bar.captionFont.Set(0, 13, 700, 0xFFFFFF, "DejaVu Sans", 0);
    window.labelFont.Set(0, 13, 400, 0xCCCCCC, "DejaVu Sans", 0);
    window.fieldFont.Set(0, 13, 400, 0xFFFFFF, "DejaVu Sans", 0);
    struct Texts {
        static void On(const PublishedMessage& m)
        {
            static const std::map<int, std::string> texts = {
                {1001, "Notice"}, {1003, "Raised"}, {1005, "Camera"}, {1007, "Details"}};
            if (m.topic == CPopupMessageWnd::kTextQuery) {
                const auto it = texts.find(static_cast<int>(m.second));
                *reinterpret_cast<std::string*>(m.number) = it == texts.end() ? "" : it->second;
            } else if (m.topic == CPopupMessageWnd::kImageQuery && m.second == CPopupMessageWnd::kPauseButton) {
                *reinterpret_cast<int*>(m.number) = skin::kMessageBoxButton;
            } else if (m.topic == CPopupMessageWnd::kImageTypesQuery) {
                *reinterpret_cast<int*>(m.number) = 15;
            }
        }
    };
    window.Subscribe(&Texts::On, nullptr, 0);
    window.message = "Camera 7 lost its video";
    window.firstField = "Lobby entrance, ground floor";
    window.secondField = "Recorder 2 has received no frames from this camera since 10:02.";
    window.countdownOn = true;
    window.secondsLeft = 3661;
    QRect rect(60, 60, 520, 330);
    ASSERT_TRUE(window.Create(nullptr, rect, 0));
    if (auto* time = qobject_cast<QLabel*>(window.Control(CPopupMessageWnd::kTime))) {
        time->setText("2024-05-14 10:02:31");  // the moment is the test's
    }
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "popupmessage");
}

TEST(ScreenshotTest, NavigationBar)
{
    QWidget window;
    MakeDarkPanel(window, 240, 300);
    CNavigationBar bar;
    bar.Create(&window, QRect(0, 0, 240, 300));
    struct Images {
        static void On(const PublishedMessage& m)
        {
            auto* query = reinterpret_cast<NAVIGATION_IMAGE_QUERY*>(m.second);
            if (m.topic == "GMSG_QUERY_CLOSE_IMAGE") {
                query->imageId = skin::kTabClose;
            } else if (m.topic == "GMSG_QUERY_EXPAND_IMAGE") {
                query->imageId = skin::kGroupFold;
            } else if (m.topic == "GMSG_QUERY_COLLAPSE_IMAGE") {
                query->imageId = skin::kGroupUnfold;
            } else if (m.topic == "GMSG_QUERY_TITLE_IMAGE") {
                query->imageId = skin::kCaptionMiddle;
            }
        }
    };
    QLabel devices("  Lobby 1\n  Lobby 2\n  Gate north");
    QLabel events("  Intrusion 10:02\n  Loitering 09:58");
    std::vector<std::shared_ptr<CNavigationGroup>> groups;
    const char* titles[] = {"Devices", "Events", "Maps"};
    QLabel* contents[] = {&devices, &events, nullptr};
    for (int i = 0; i < 3; ++i) {
        auto group = std::make_shared<CNavigationGroup>();
        group->groupId = i + 1;
        group->title = titles[i];
        group->collapsible = true;
        group->expanded = i != 2;
        group->preferredHeight = 100;
        group->margin = 1;
        group->titleFont.Set(0, 13, 700, 0xFFFFFF, "DejaVu Sans", 0);
        group->content = contents[i];
        if (contents[i] != nullptr) {
            contents[i]->setStyleSheet("background: #262626; color: #CCCCCC; font-family: 'DejaVu Sans'; font-size: 12px;");
            contents[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        group->Subscribe(&Images::On, nullptr, 0);
        bar.AddGroup(group);
        groups.push_back(group);
    }
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "navigationbar");
}

TEST(ScreenshotTest, FlatAndSkinnedMenus)
{
    CSkinPopupMenu flat;
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    flat.normalFont = font;
    flat.boldFont = font;
    flat.boldFont.setBold(true);
    CSkinPopupMenu sub;
    flat.AddItem("&Live view", 1, CSkinPopupMenu::kBold);
    flat.AddItem("&Playback", 2, 0, -1, &sub);
    flat.AddSeparator();
    flat.AddItem("&Delete layout", 3, CSkinPopupMenu::kDisabled);
    flat.Layout();
    // Drawn without opening it: an open pop-up follows wherever the pointer of earlier tests is. The mouse
    // over the first item highlights it.
    flat.resize(flat.MenuSize());
    QMouseEvent over(QEvent::MouseMove, QPointF(40, 15), flat.mapToGlobal(QPointF(40, 15)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&flat, &over);
    uitest::Flush();
    CompareWithGolden(flat, "flatmenu");

    QMenu menu;
    menu.addAction("Show live video")->setData(1);
    menu.addAction("Search recorded video")->setData(2);
    QAction* locked = menu.addAction("Delete event");
    locked->setEnabled(false);
    menu.addSeparator();
    menu.addMenu("Export")->addAction("Snapshot");
    CMenuEx skin;
    skin.Attach(&menu);
    skin.Font().Set(0, 13, 400, 0xFFFFFF, "DejaVu Sans", 0);
    skin.Rebuild();
    menu.popup(QPoint(100, 100));
    menu.setActiveAction(menu.actions()[1]);
    uitest::Flush();
    CompareWithGolden(menu, "skinnedmenu");
    menu.hide();
}

TEST(ScreenshotTest, ClockTitleBar)
{
    QWidget window;
    MakeDarkPanel(window, 640, 64);
    CClockTitleBar bar;
    bar.menuRowHeight = 28;
    const char* captions[] = {"Live", "Search", "Export"};
    for (int i = 0; i < 3; ++i) {
        CIButton* button = bar.AddMenuButton(301 + i);
        button->SetBitmap(skin::kMessageBoxButton, 15);
        CFontSpec font;
        font.Set(0, 12, 400, 0xCCCCCC, "DejaVu Sans", DT_CENTER);
        button->SetCaptionWithFont(font, captions[i], 0xCCCCCC, 0xFFFFFF, 0xFFFFFF, 0x808080);
    }
    CFontSpec caption;
    caption.Set(0, 13, 700, 0xFFFFFF, "DejaVu Sans", 0);
    ASSERT_TRUE(bar.CreateFromResources(skin::kCaptionLeft, skin::kCaptionMiddle, skin::kCaptionRight,
                                        skin::kCaptionIcon, 1, "Zem", &caption, &window, 0, 0, 0, 0,
                                        skin::kCaptionClose, 4, 100, 0));
    // A fixed moment on the clock: 2024-05-14 10:02:31 local time.
    CClockControl& clock = *bar.Clock();
    clock.StopClock();
    const int64_t moment = SystemTimeToTime(ParseLocalDateTime("2024-05-14 10:02:31", kDateOrderYMD));
    clock.SetTime(&moment);
    bar.setGeometry(0, 0, 640, 64);
    bar.RepositionButtons(640, 64);
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "clocktitlebar");
}

}  // namespace
