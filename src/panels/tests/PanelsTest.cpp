// The panel base, the selection panels and the live panel: drawing, controls, cells and what they look like.

#include "QtTestEnvironment.h"

#include "core/MultiLang.h"
#include "data/DataStore.h"
#include "display/qt/wall/D3Display.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "panels/LiveVideoPanel.h"
#include "panels/ROIInfoPanel.h"
#include "panels/SelectionPanels.h"
#include "tables/RegisterTableEntities.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "app/ClientMessages.h"
#include "panels/DlgVideoPopups.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace panelstest {

void Save(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR");
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QString("/%1_dpr%2.png").arg(name).arg(image.devicePixelRatio()));
    }
}

// A panel that draws one box, for the frame's pixels.
class CBoxPanel : public CPanelBase {
public:
    QRect last;
    std::string text;

protected:
    void OnDrawContents(QPainter& painter) override
    {
        QRect box(10, 10, 100, 60);
        DrawBox(painter, box, text, 0x303030, true, 5, 0);
        last = box;
    }
};

TEST(PanelBaseTest, TheBoxIsAnEtchedFrameAndTheRectangleComesBackShrunk)
{
    QWidget host;
    CBoxPanel panel;
    ASSERT_TRUE(panel.Create(&host, 1));
    panel.setGeometry(0, 0, 140, 90);
    const QImage image = panel.grab().toImage().scaled(140, 90);
    EXPECT_EQ(panel.last, QRect(13, 16, 94, 51));  // shrunk by 3, then the top 3 further down
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(0x42, 0x42, 0x42));        // background
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(0x17, 0x17, 0x17));      // outer corner
    EXPECT_EQ(QColor(image.pixel(11, 11)), QColor(0x59, 0x59, 0x59));      // inner corner
    EXPECT_EQ(QColor(image.pixel(60, 60)), QColor(0x30, 0x30, 0x30));      // fill
}

// A panel that draws one separator.
class CLinePanel : public CPanelBase {
public:
    QRect line;

protected:
    void OnDrawContents(QPainter& painter) override { DrawLine(painter, line); }
};

// The separator runs along (top + bottom) / 2 of its rectangle (bottom exclusive), black unless a colour is set.
TEST(PanelBaseTest, TheSeparatorSitsHalfwayDownItsRectangle)
{
    const struct {
        int height;
        uint32_t colour;  // 0: none set
        int row;
    } cases[] = {{4, 0, 12}, {5, 0, 12}, {10, 0x3399FF, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        QWidget host;
        CLinePanel panel;
        ASSERT_TRUE(panel.Create(&host, 1));
        panel.setGeometry(0, 0, 60, 40);
        panel.line = QRect(5, 10, 40, c.height);
        if (c.colour != 0) {
            panel.SetLineColor(c.colour);
        }
        const QImage image = panel.grab().toImage().scaled(60, 40);
        for (int y = 10; y < 10 + c.height; ++y) {
            const QColor expected = y == c.row ? ColorFromRef(c.colour) : QColor(0x42, 0x42, 0x42);
            EXPECT_EQ(QColor(image.pixel(20, y)), expected) << y;
        }
    }
}

// Tab pressed in a control of the panel, as the operator does: the panel's list decides (a multi-line edit's
// included), and the check box made between the edits (in Qt's own focus chain, not in the panel's list) is
// passed over.
TEST(PanelBaseTest, TabMovesThroughThePanelsOwnControlsOnly)
{
    QWidget host;
    CPanelBase panel;
    ASSERT_TRUE(panel.Create(&host, 1));
    panel.setGeometry(0, 0, 200, 120);
    QLineEdit first, second;
    QCheckBox box;
    QPlainTextEdit notes;
    ASSERT_TRUE(panel.AddEdit(first, 10, QRect(5, 5, 80, 20), 0, false));
    ASSERT_TRUE(panel.AddCheckBox(box, 12, "box"));
    ASSERT_TRUE(panel.AddEdit(notes, 13, QRect(100, 5, 80, 60), 0));
    ASSERT_TRUE(panel.AddEdit(second, 11, QRect(5, 30, 80, 20), 2, true));
    QLineEdit stranger(&panel);
    host.show();
    first.setText("alpha");
    second.setText("42");
    first.setFocus();
    ASSERT_TRUE(uitest::WaitFor([&] { return first.hasFocus(); }));
    QTest::keyClick(&first, Qt::Key_Tab);
    EXPECT_TRUE(notes.hasFocus()) << "the check box is not in the panel's list";
    QTest::keyClick(&notes, Qt::Key_Tab);
    EXPECT_TRUE(notes.toPlainText().isEmpty()) << "Tab moves on, it is no text";
    EXPECT_TRUE(second.hasFocus());
    EXPECT_EQ(second.selectedText(), "42") << "an edit's whole text is selected";
    QTest::keyClick(&second, Qt::Key_Tab);
    EXPECT_TRUE(first.hasFocus()) << "wraps";
    QTest::keyClick(&first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(second.hasFocus()) << "Shift+Tab wraps back";
    stranger.setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.HandleTabKey(true)) << "a control outside the list is not the panel's to move";
}

TEST(SelectionPanelsTest, TimeRangeDefaultsToTheLastHourAndFormatsByDateOrder)
{
    QWidget host;
    CTimeSelectPanel panel;
    ASSERT_TRUE(panel.Create(&host, 33001));
    panel.setGeometry(0, 0, 600, 130);
    EXPECT_FALSE(panel.m_useStart);
    EXPECT_FALSE(panel.m_useEnd);
    EXPECT_EQ(panel.StartControl().dateTime().secsTo(panel.EndControl().dateTime()), 3600);
    EXPECT_EQ(CTimeSelectPanel::FormatFor(1), "yyyy-MM-dd  HH:mm:ss");
    EXPECT_EQ(CTimeSelectPanel::FormatFor(3), "dd-MM-yyyy  HH:mm:ss");
    EXPECT_EQ(CTimeSelectPanel::FormatFor(2), "MM-dd-yyyy  HH:mm:ss");
    panel.EndControl().setDateTime(panel.EndControl().dateTime().addSecs(60));
    EXPECT_TRUE(panel.m_useEnd);
    EXPECT_FALSE(panel.m_useStart);
    host.resize(600, 130);
    host.show();
    Save(panel, "time_select_panel");
}

// On a 1280-pixel detail monitor the search page gives the time panel about 550 pixels: the whole date and
// time still shows in each control.
TEST(SelectionPanelsTest, TimeRangeTextFitsItsControlsAtTheNarrowestPage)
{
    QWidget host;
    CTimeSelectPanel panel;
    ASSERT_TRUE(panel.Create(&host, 33001));
    host.resize(540, 110);
    panel.setGeometry(0, 0, 540, 110);
    host.show();
    QCoreApplication::processEvents();
    for (QDateTimeEdit* control : {&panel.StartControl(), &panel.EndControl()}) {
        QStyleOptionSpinBox option;
        option.initFrom(control);
        option.rect = control->rect();
        option.frame = control->hasFrame();
        option.buttonSymbols = control->buttonSymbols();
        option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                             QStyle::SC_SpinBoxDown;
        const QRect field =
            control->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, control);
        EXPECT_LE(QFontMetrics(control->font()).horizontalAdvance(control->text()), field.width() - 4)
            << control->text().toStdString();
        EXPECT_GE(control->font().pixelSize(), 10);
    }
    Save(panel, "time_select_panel_narrow");
}

TEST(SelectionPanelsTest, PlatePanelOffersTheLetterMatchOnlyWithTheStoredFunction)
{
    for (bool letterMatch : {false, true}) {
        QWidget host;
        CLPRSelectPanel panel(letterMatch);
        ASSERT_TRUE(panel.Create(&host, 33003));
        panel.setGeometry(0, 0, 760, 400);
        EXPECT_EQ(panel.MatchKinds().count(), letterMatch ? 3 : 2);
        EXPECT_EQ(panel.LetterCountEdit().isVisibleTo(&panel), letterMatch);
        EXPECT_EQ(panel.GetLetterCount(), 3);
        EXPECT_EQ(panel.GetInterval(), 5);
        EXPECT_EQ(panel.PlateEdit().maxLength(), 20);
        EXPECT_EQ(panel.LetterCountEdit().maxLength(), 2);
        EXPECT_EQ(panel.Description().text().toStdString(), LangText(438));
        panel.MatchKinds().setCurrentIndex(1);
        EXPECT_EQ(panel.Description().text().toStdString(), LangText(439));
        panel.MatchKinds().setCurrentIndex(-1);
        EXPECT_EQ(panel.Description().text().toStdString(), LangText(437));
        EXPECT_EQ(panel.GetMatchKind(), -1);
        panel.MatchKinds().setCurrentIndex(0);
        panel.PlateEdit().setText("12GA3456");
        host.resize(760, 400);
        host.show();
        Save(panel, letterMatch ? "plate_panel_letters" : "plate_panel");
    }
}

TEST(SelectionPanelsTest, OkAndCloseEndTheDialogTheyAreIn)
{
    for (bool ok : {true, false}) {
        QDialog dialog;
        dialog.resize(500, 60);
        COkClosePanel panel;
        ASSERT_TRUE(panel.Create(&dialog, 34559));
        panel.setGeometry(0, 0, 500, 60);
        dialog.show();
        CIButton& button = ok ? panel.OkButton() : panel.CloseButton();
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_LT(panel.OkButton().geometry().right(), panel.CloseButton().geometry().left());
        EXPECT_EQ(panel.CloseButton().geometry().right(), 500 - 50 - 1);
    }
    QWidget host;
    COkClosePanel orphan;
    ASSERT_TRUE(orphan.Create(&host, 1));
    QTest::mouseClick(&orphan.OkButton(), Qt::LeftButton, {}, QPoint(5, 5));  // no dialog: nothing happens
    QCoreApplication::processEvents();
}

// A live player of the test's: refuses what it is told to.
class CFakeLive : public ILivePanelPlayer {
public:
    bool Open(IPlayerDisplay*, IDataStore*) override { return open = true; }
    void ApplySettings(const PanelPlayerSettings& value) override
    {
        settings = value;
        settingsBeforeOpen = !open;
    }
    bool open = false;
    PanelPlayerSettings settings;
    bool settingsBeforeOpen = false;
    void Close() override {}
    bool ConnectDevice(const SyncDeviceKey& key, int channel) override
    {
        connected = key;
        return channel < 6 && !refuseConnect;
    }
    bool ConnectCamera(const SyncDeviceKey&, int channel) override { return channel < 6 && !refuseConnect; }
    bool DisconnectDevice(const SyncDeviceKey& key, int) override
    {
        disconnected = key;
        return !refuseDisconnect;
    }
    bool DisconnectCamera(const SyncDeviceKey&, int) override { return !refuseDisconnect; }
    void PushVAR(const std::shared_ptr<CVAR>&) override { ++pushed; }
    bool refuseConnect = false;
    bool refuseDisconnect = false;
    int pushed = 0;
    SyncDeviceKey connected;
    SyncDeviceKey disconnected;
};

void Seed(CDataStore& store)
{
    RegisterTableEntities();
    for (int key = 11; key <= 18; ++key) {
        CTBLCamera camera;
        camera.SetNo(key);
        camera.SetNameColumn("Camera " + std::to_string(key));
        ASSERT_TRUE(store.AddEntity(camera));
        if (key <= 16) {
            CTBLQelDevice device;
            device.SetQelDeviceID(key + 30);
            device.SetQelID(31);
            device.SetDeviceID(key);
            ASSERT_TRUE(store.AddEntity(device));
        }
    }
    // Camera 16 also has a plate device, read before its main one.
    CTBLQelDevice plates;
    plates.SetQelDeviceID(39);
    plates.SetQelID(31);
    plates.SetDeviceID(16);
    plates.SetUseLPR(1);
    ASSERT_TRUE(store.AddEntity(plates));
}

_EVENT_KEY Key(int device)
{
    _EVENT_KEY key;
    key.m_nDBIndex = 0;
    key.m_nQelDeviceID = device;
    key.m_stDetected = SystemTime{2026, 3, 0, 2, 10, 0, 0, 0};
    key.m_stCreated = key.m_stDetected;
    key.m_nNumber = 0;
    return key;
}

TEST(LiveVideoPanelTest, CellsAreTakenForDevicesAndCamerasAndGivenBack)
{
    CDataStore store;
    Seed(store);
    auto fake = std::make_unique<CFakeLive>();
    CFakeLive* player = fake.get();
    QWidget host;
    host.resize(900, 700);
    CLiveVideoPanel panel(std::move(fake), &store);
    ASSERT_TRUE(panel.Create(&host, 40001));
    panel.setGeometry(0, 0, 900, 700);
    EXPECT_FALSE(panel.ConnectDevice(Key(-1)));
    _EVENT_KEY halfKey = Key(41);
    halfKey.m_stCreated = SystemTime{};
    EXPECT_FALSE(panel.ConnectDevice(halfKey)) << "a key without its second time is not valid";
    EXPECT_FALSE(panel.ConnectDevice(Key(99)));  // no such device
    player->refuseConnect = true;
    EXPECT_FALSE(panel.ConnectDevice(Key(41)));
    player->refuseConnect = false;
    EXPECT_TRUE(panel.Cells().empty());
    for (int device = 41; device <= 45; ++device) {
        EXPECT_TRUE(panel.ConnectDevice(Key(device))) << device;  // the refused one gave its cell back
    }
    // The player's key is the device's analytics server and the device, as the live records name their source;
    // the cell is given back under the same key.
    EXPECT_EQ(player->connected, (SyncDeviceKey{31, 45}));
    EXPECT_TRUE(panel.ConnectCamera(0, 17));  // a camera without an analytics device
    EXPECT_FALSE(panel.ConnectCamera(0, 18)) << "a seventh connection";
    ASSERT_EQ(panel.Cells().size(), 6u);
    EXPECT_FALSE(panel.Cells().at(5).analytics);
    EXPECT_EQ(panel.Cells().at(5).key.m_nQelDeviceID, 17);
    EXPECT_TRUE(panel.DisconnectCell(4));
    EXPECT_EQ(player->disconnected, (SyncDeviceKey{31, 45}));
    EXPECT_TRUE(panel.DisconnectCell(4));  // no record
    EXPECT_TRUE(panel.ConnectCamera(0, 16));  // through its main analytics device 46, not the plate device 39
    EXPECT_TRUE(panel.Cells().at(4).analytics);
    EXPECT_EQ(panel.Cells().at(4).key.m_nQelDeviceID, 46);
    host.show();
    Save(panel, "live_panel");
    player->refuseDisconnect = true;
    panel.DisconnectAll();  // ends although the player refuses
    EXPECT_TRUE(panel.Cells().empty());
}

TEST(LiveVideoPanelTest, CreateGivesThePlayersThisComputersSettingsBeforeTheyOpen)
{
    struct Case {
        bool doSync, showConfidence, showTrackID, objectColour;
    };
    const LocalInfoValues saved = *CGlobalLocalInfo::GetInstance().Values();
    for (const Case& c : {Case{false, true, true, true}, Case{true, false, false, false}, Case{true, true, false, true}}) {
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
            v.DoSync = c.doSync;
            v.ShowConfidence = c.showConfidence;
            v.ShowTrackID = c.showTrackID;
            v.DisplayVAObjectColor = c.objectColour;
        });
        CDataStore store;
        Seed(store);
        // The live panel, and the region panel of the device-information dialog, which plays device 41 live.
        for (bool regionPanel : {false, true}) {
            SCOPED_TRACE(regionPanel);
            auto fake = std::make_unique<CFakeLive>();
            CFakeLive* player = fake.get();
            QWidget host;
            std::unique_ptr<CPanelBase> panel;
            if (regionPanel) {
                auto regions = std::make_unique<CLiveROIInfoPanel>(std::move(fake), &store);
                regions->SetEventKey(Key(41));
                panel = std::move(regions);
            } else {
                panel = std::make_unique<CLiveVideoPanel>(std::move(fake), &store);
            }
            ASSERT_TRUE(panel->Create(&host, 40001));
            EXPECT_TRUE(player->open);
            EXPECT_TRUE(player->settingsBeforeOpen);
            const PanelPlayerSettings& given = player->settings;
            EXPECT_EQ(given.doSync, c.doSync);
            EXPECT_EQ(given.showConfidence, c.showConfidence);
            EXPECT_EQ(given.showTrackID, c.showTrackID);
            EXPECT_EQ(given.displayObjectColour, c.objectColour);
            EXPECT_EQ(given.decoderName, CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetHWCodecName());
            EXPECT_EQ(given.faceStore, &CDBStore::GetInstance().GetFRClientDataStore());
        }
    }
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v = saved; });
}

TEST(LiveVideoPanelTest, TheFocusIsPublishedWhenTheWallsSelectionChangesNotOnEveryPress)
{
    CDataStore store;
    Seed(store);
    QWidget host;
    host.resize(900, 700);
    CLiveVideoPanel panel(std::make_unique<CFakeLive>(), &store);
    ASSERT_TRUE(panel.Create(&host, 40001));
    panel.setGeometry(0, 0, 900, 700);
    host.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.ConnectDevice(Key(41)));  // channel 0, the first cell
    ASSERT_TRUE(panel.ConnectDevice(Key(42)));  // channel 1, the second
    struct Notices {
        std::vector<std::string> focused;
        int presses = 0;
    } notices;
    panel.Subscribe(
        [](const PublishedMessage& message) {
            auto* seen = static_cast<Notices*>(message.context);
            if (message.topic == "MSG_DISP_FOCUSED_CELL_CHANGED") {
                seen->focused.push_back(*reinterpret_cast<const std::string*>(message.first));
            } else if (message.topic == "MSG_DISPLAYMOUSE" && message.first == kWallLeftPress) {
                ++seen->presses;
            }
        },
        &notices, 0);
    CD3Display& wall = panel.Area()->GetDisplay();
    const QPoint first(wall.width() / 6, wall.height() / 6);
    const QPoint second(wall.width() / 2, wall.height() / 6);
    for (const QPoint& at : {second, second, first, first}) {
        QTest::mousePress(&wall, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&wall, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(notices.presses, 4);
    ASSERT_EQ(notices.focused.size(), 2u) << "one notice per change of the selection";
    EXPECT_EQ(notices.focused[0].rfind("QelDeviceID=42&", 0), 0u) << notices.focused[0];
    EXPECT_EQ(notices.focused[1].rfind("QelDeviceID=41&", 0), 0u) << notices.focused[1];
    panel.DisconnectAll();
}

TEST(LiveVideoPanelTest, AHiddenTitleAndOneButtonPutTheVideoAtTheTopAndTheButtonInTheMiddle)
{
    CDataStore store;
    Seed(store);
    QWidget host;
    CLiveVideoPanel panel(std::make_unique<CFakeLive>(), &store);
    panel.HideTitle();
    for (int index : {0, 2, 3, 4}) {
        panel.HideButton(index);
    }
    ASSERT_TRUE(panel.Create(&host, 87601));
    host.resize(600, 400);
    host.show();
    panel.setGeometry(0, 0, 600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.Area()->geometry().top(), 5);
    EXPECT_EQ(panel.Button(CLiveVideoPanel::kOverlay)->x(), 300);
    EXPECT_FALSE(panel.Button(CLiveVideoPanel::kBroadcast)->isVisibleTo(&panel));
}

TEST(LiveVideoPanelTest, TheOverlayToggleSwitchesTheAreaWhenClicked)
{
    // The overlay button is a toggle: it reports a click as "on" or "off", never a release.
    CDataStore store;
    Seed(store);
    QWidget host;
    CLiveVideoPanel panel(std::make_unique<CFakeLive>(), &store);
    ASSERT_TRUE(panel.Create(&host, 40001));
    host.resize(600, 400);
    panel.setGeometry(0, 0, 600, 400);
    host.show();
    CIButton* overlay = panel.Button(CLiveVideoPanel::kOverlay);
    ASSERT_NE(overlay, nullptr);
    // The area starts with its selection on; the button's "on" keeps it, its "off" takes it away.
    CD3Display& display = panel.Area()->GetDisplay();
    for (int enabled : {1, 0, 1, 0}) {
        QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_TRUE(uitest::WaitFor([&display, enabled] { return display.GetSelectionEnabled() == enabled; }))
            << enabled;
    }
}

// Hub messages as a registered window receives them.
class CLiveHubListener : public QObject {
public:
    explicit CLiveHubListener(uint32_t message) { CWMManagerEx::GetInstance()->Register(this, message); }
    ~CLiveHubListener() override { CWMManagerEx::GetInstance()->Unregister(this); }
    std::vector<std::pair<uintptr_t, intptr_t>> received;
    int32_t deviceOfRecord = -1;  // read while the record still exists

protected:
    bool event(QEvent* e) override
    {
        if (CHubEvent* hub = CHubEvent::From(e)) {
            received.emplace_back(hub->WParam(), hub->LParam());
            if (hub->WParam() != 0 && hub->Message() == UM_EVENT_BROADCAST) {
                deviceOfRecord = reinterpret_cast<const CLiveVideoPanel::CellRecord*>(hub->WParam())->key.m_nQelDeviceID;
            }
            return true;
        }
        return QObject::event(e);
    }
};

// A live panel whose message boxes, broadcasts and pop-ups are recorded instead of shown.
struct LiveToolFixture {
    LiveToolFixture()
    {
        Seed(store);
        panel = std::make_unique<CLiveVideoPanel>(std::make_unique<CFakeLive>(), &store);
        panel->m_showMessage = [this](int text) { messages.push_back(text); };
        panel->m_broadcast = [this](int32_t device, int32_t event) {
            broadcasts.emplace_back(device, event);
            return broadcastPlays;
        };
        panel->m_runPopup = [this](const LivePopupRequest& request) {
            popups.push_back(request);
            popup1046Before = gis.received.size();
        };
        host.resize(900, 700);
        EXPECT_TRUE(panel->Create(&host, 40001));
        panel->setGeometry(0, 0, 900, 700);
    }

    CDataStore store;
    QWidget host;
    CLiveHubListener broadcastHub{UM_EVENT_BROADCAST};
    CLiveHubListener gis{UM_GIS_SELECT_ANALYTICS_DEVICE};
    std::unique_ptr<CLiveVideoPanel> panel;
    std::vector<int> messages;
    std::vector<std::pair<int32_t, int32_t>> broadcasts;
    bool broadcastPlays = true;
    std::vector<LivePopupRequest> popups;
    size_t popup1046Before = 0;
};

TEST(LiveVideoPanelTest, BroadcastPlaysChannelZerosEventAndAnnouncesItOnlyWhenPlayed)
{
    LiveToolFixture f;
    f.panel->OnCommand(CLiveVideoPanel::kBroadcast);
    EXPECT_EQ(f.messages, (std::vector<int>{333})) << "no event at all";
    EXPECT_TRUE(f.broadcasts.empty());

    ASSERT_TRUE(f.panel->ConnectDevice(Key(41)));  // channel 0
    ASSERT_TRUE(f.panel->ConnectDevice(Key(42)));  // channel 1
    f.panel->SetIntelligentEventID(7);
    f.panel->OnCommand(CLiveVideoPanel::kBroadcast);
    ASSERT_EQ(f.broadcasts.size(), 1u);
    EXPECT_EQ(f.broadcasts[0], (std::pair<int32_t, int32_t>{41, 7}));
    ASSERT_EQ(f.broadcastHub.received.size(), 1u);
    EXPECT_EQ(f.broadcastHub.deviceOfRecord, 41) << "1039 carries channel 0's cell record";

    f.broadcastPlays = false;
    f.panel->OnCommand(CLiveVideoPanel::kBroadcast);
    EXPECT_EQ(f.broadcasts.size(), 2u);
    EXPECT_EQ(f.broadcastHub.received.size(), 1u) << "a refused or failed broadcast is not announced";

    // An event in channel 1 only: nothing to broadcast and nothing to say.
    ASSERT_TRUE(f.panel->DisconnectCell(0));
    f.panel->OnCommand(CLiveVideoPanel::kBroadcast);
    EXPECT_EQ(f.broadcasts.size(), 2u);
    EXPECT_EQ(f.messages.size(), 1u);
    f.panel->DisconnectAll();
}

TEST(LiveVideoPanelTest, PopupsShowChannelZerosEventAndTheDevicePopupHandsTheMapBack)
{
    LiveToolFixture f;
    for (int id : {CLiveVideoPanel::kPopupCell, CLiveVideoPanel::kPopupSite, CLiveVideoPanel::kPopupDevice}) {
        f.panel->OnCommand(id);
    }
    EXPECT_TRUE(f.popups.empty()) << "nothing without an event in channel 0";
    EXPECT_TRUE(f.gis.received.empty());

    ASSERT_TRUE(f.panel->ConnectDevice(Key(43)));
    f.panel->SetIntelligentEventID(9);
    struct Case {
        int command;
        int mode;
        int title;
        std::string layout;
        size_t gisAfter;
    };
    const Case cases[] = {
        {CLiveVideoPanel::kPopupCell, CDlgLiveVideo::kModeDevice, 255, "", 0},
        {CLiveVideoPanel::kPopupSite, CDlgLiveVideo::kModeSite, 240, "#Fixed#_5x3-1+6", 0},
        {CLiveVideoPanel::kPopupDevice, CDlgLiveVideo::kModeCastingNet, 384, "#Fixed#_5x3-1+6", 1},
    };
    for (const Case& c : cases) {
        f.popups.clear();
        f.panel->OnCommand(c.command);
        ASSERT_EQ(f.popups.size(), 1u) << c.command;
        EXPECT_EQ(f.popups[0].mode, c.mode) << c.command;
        EXPECT_EQ(f.popups[0].title, LangText(c.title)) << c.command;
        EXPECT_EQ(f.popups[0].layout, c.layout) << c.command;
        EXPECT_EQ(f.popups[0].key.m_nQelDeviceID, 43) << c.command;
        EXPECT_EQ(f.popups[0].eventId, 9) << c.command;
        EXPECT_EQ(f.gis.received.size(), c.gisAfter) << c.command;
    }
    EXPECT_EQ(f.popup1046Before, 0u) << "1046 follows the closed pop-up";
    EXPECT_EQ(f.gis.received.back(), (std::pair<uintptr_t, intptr_t>{0, 0}));

    // The button itself runs its command.
    f.host.show();
    f.popups.clear();
    CIButton* device = f.panel->Button(CLiveVideoPanel::kPopupDevice);
    QTest::mouseClick(device, Qt::LeftButton, {}, QPoint(device->width() / 2, device->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.popups.size(), 1u);
    f.panel->DisconnectAll();
}

}  // namespace panelstest
