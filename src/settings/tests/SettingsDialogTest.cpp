// The settings dialog and its pages over the files of a private program folder: what each page shows, what
// apply writes and announces, and how a changed page is guarded.
#include "settings/DlgSetting.h"

#include "analytics/catalogues/QelUserSettings.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "core/WindowMessageHub.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "panels/SelectionPanels.h"
#include "ui/controls/ImageButton.h"
#include "ui/windows/WMManager.h"

#include "FileDialogAnswer.h"
#include "Heartbeat.h"
#include "QtTestEnvironment.h"
#include "core/ReplacingFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace settingsdialogtest {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's English texts and a program folder of its own, once for the process.
class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        CMultiLang::GetInstance().LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable,
                                               CMultiLang::kLanguageEnglish);
    }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// A window of the hub: records every message it is sent, with the event settings record of 1035.
class HubProbe : public QObject {
public:
    HubProbe()
    {
        for (uint32_t message : {UM_DIALOG_CLOSED_MESSAGE, uint32_t(UM_EVENT_SETTINGS_CHANGED),
                                 uint32_t(UM_OSD_SETTINGS_CHANGED), uint32_t(UM_SCREEN_OPTION_CHANGED),
                                 uint32_t(UM_ANALYTICS_DISPLAY_CHANGED), uint32_t(UM_SETTINGS_CHANGED),
                                 uint32_t(UM_FUNCTION_SETTINGS_CHANGED)}) {
            CWMManagerEx::GetInstance()->Register(this, message);
        }
    }
    ~HubProbe() override { CWMManagerEx::GetInstance()->Unregister(this); }

    int Count(uint32_t message) const
    {
        int n = 0;
        for (const auto& m : messages) {
            n += m.first == message ? 1 : 0;
        }
        return n;
    }

    std::vector<std::pair<uint32_t, uintptr_t>> messages;
    CFunctionEventSettingPage::SettingsChanged eventRecord;
    // What AppSettings.xml held when 1035 arrived.
    std::string fileAtEventMessage;
    static constexpr uint32_t UM_DIALOG_CLOSED_MESSAGE = 1027;

protected:
    bool event(QEvent* event) override
    {
        CHubEvent* hub = CHubEvent::From(event);
        if (hub == nullptr) {
            return QObject::event(event);
        }
        messages.emplace_back(hub->Message(), hub->WParam());
        if (hub->Message() == UM_EVENT_SETTINGS_CHANGED && hub->WParam() != 0) {
            eventRecord = *reinterpret_cast<const CFunctionEventSettingPage::SettingsChanged*>(hub->WParam());
            fileAtEventMessage = ReadFile(CurrentLocalValues()->AppSettings.GetFilePath());
        }
        return true;
    }
};

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_base = m_dir.path().toStdString() + "/";
        CPathEnvironments::GetInstance().Init(m_base + "zem");
        QDir().mkpath(QString::fromStdString(Setting()));
        QDir().mkpath(QString::fromStdString(CPathEnvironments::GetInstance().GetCapturedImageFolder()));
        CGlobalLocalInfo::GetInstance().Load(Setting());
        CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
            v.ConnectionInfo.UserLoginID = "operator7";
            v.LocalAddress = "192.168.10.21";
        });
        CQelUserSettings::GetInstance() = CQelUserSettings();
        CQelUserSettings::GetInstance().Load(Setting() + "/QelUserSettings.xml");
        CGlobalSystemSettingInfo& screen = CGlobalDBInfo::GetInstance().GetSystemSettingInfo();
        CLocalScreenOSD osd;
        CLocalScreenVideo video;
        video.SetHWCodec("Intel QSV");
        screen.SaveScreenOSD(&osd);
        screen.SaveScreenVideo(&video);
        DisplayCapabilities::Get().direct3D11 = [this] { return m_direct3D11; };
        DisplayCapabilities::Get().hardwareDecoding = [] { return true; };
        SettingDialogs& dialogs = SettingDialogs::Get();
        dialogs.messageBox = [this](QWidget*, const std::string& text, int) {
            m_asked.push_back(text);
            return m_answer;
        };
        dialogs.pickColour = [this](QWidget*, uint32_t& colour) {
            colour = m_pickedColour;
            return true;
        };
    }

    void TearDown() override
    {
        SettingDialogs::Reset();
        DisplayCapabilities::Get().direct3D11 = [] { return true; };
        DisplayCapabilities::Get().hardwareDecoding = [] { return true; };
    }

    std::string Setting() const { return m_base + "Setting"; }
    // AppSettings.xml once the saves asked for so far are written.
    std::string AppSettingsFile() const
    {
        EXPECT_TRUE(uitest::WaitForLocalFileSaves());
        return ReadFile(Setting() + "/AppSettings.xml");
    }

    void Open(CDlgSetting& dialog)
    {
        dialog.show();
        ASSERT_TRUE(uitest::WaitFor([&] { return dialog.Pages().CurrentPage() != nullptr &&
                                                 dialog.Pages().CurrentPage()->IsEntered(); }));
    }

    // Selects the menu item of the text (under the group of the text, or a group itself).
    static void Select(CDlgSetting& dialog, int groupText, int itemText)
    {
        CTreeCtrlEx& tree = dialog.Menu().Tree();
        TreeItem item = tree.FindRootItem(LangText(groupText));
        ASSERT_NE(item, kNoItem);
        if (itemText != 0) {
            for (item = tree.GetChildItem(item); item != kNoItem; item = tree.GetNextSiblingItem(item)) {
                if (tree.GetItemText(item) == LangText(itemText)) {
                    break;
                }
            }
            ASSERT_NE(item, kNoItem);
        }
        tree.SelectItem(item);
        uitest::Flush();
    }

    static void Apply(CDlgSetting& dialog)
    {
        QTest::mouseClick(&dialog.Panel().OkButton(), Qt::LeftButton, {}, QPoint(5, 5));
        uitest::Flush();
    }

    template <typename Page>
    static Page& PageAt(CDlgSetting& dialog, int index)
    {
        return *static_cast<Page*>(dialog.Pages().GetPage(index));
    }

    QTemporaryDir m_dir;
    std::string m_base;
    std::vector<std::string> m_asked;
    int m_answer = 6;  // Yes
    uint32_t m_pickedColour = 0x0000FF;
    bool m_direct3D11 = true;
};

TEST_F(SettingsDialogTest, OpensOnTheAccountPageAndMenuItemsLeadToTheirPages)
{
    CDlgSetting dialog;
    Open(dialog);
    EXPECT_EQ(dialog.Pages().CurrentPage(), dialog.Pages().GetPage(0));
    EXPECT_EQ(dialog.Menu().Tree().GetItemText(dialog.Menu().Tree().GetSelectedItem()), LangText(189));
    EXPECT_EQ(dialog.size(), QSize(1024, 600));
    const auto& account = PageAt<CSystemAccountSettingPage>(dialog, 0);
    EXPECT_TRUE(account.isVisible());
    EXPECT_TRUE(const_cast<CSystemAccountSettingPage&>(account).LoginStartBox().isChecked());
    EXPECT_TRUE(const_cast<CSystemAccountSettingPage&>(account).LoginEndBox().isChecked()) << "absent key: true";

    const struct {
        int group, item, page;
    } cases[] = {
        {192, 0, 2}, {194, 0, 5}, {192, 196, 3}, {194, 196, 6}, {194, 193, 4}, {189, 191, 1}, {189, 190, 0},
    };
    for (const auto& c : cases) {
        Select(dialog, c.group, c.item);
        EXPECT_EQ(dialog.Pages().CurrentPage(), dialog.Pages().GetPage(c.page)) << c.group << "/" << c.item;
        EXPECT_EQ(dialog.Menu().GetCurrentPage(), c.page);
        EXPECT_TRUE(dialog.Pages().CurrentPage()->IsEntered());
        EXPECT_TRUE(dialog.Pages().CurrentPage()->isVisible());
    }
    EXPECT_TRUE(m_asked.empty()) << "nothing was changed";
}

TEST_F(SettingsDialogTest, ThePortIsSavedOnApplyWithTheRestartNoticeAndTheDialogStaysOpen)
{
    HubProbe probe;
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 189, 191);
    auto& network = PageAt<CSystemNetworkSettingPage>(dialog, 1);
    EXPECT_EQ(network.PortEdit().text(), "83");
    network.PortEdit().setText("8083");
    // A disk slow to flush the file holds the save, not this thread.
    CReplacingFile::SetBeforeRenameHook(
        [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(uitest::kGuardedWaitMs)); });
    {
        uitest::CHeartbeat heartbeat;
        Apply(dialog);
        QTest::qWait(50);
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    }
    EXPECT_NE(AppSettingsFile().find("<InteropServerPort>8083</InteropServerPort>"), std::string::npos)
        << AppSettingsFile();
    CReplacingFile::SetBeforeRenameHook(nullptr);
    EXPECT_EQ(CurrentLocalValues()->AppSettings.InteropServerPort, 8083);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0], LangText(220));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(probe.Count(HubProbe::UM_DIALOG_CLOSED_MESSAGE), 0);

    // The stored port typed again is no change: apply shows nothing.
    network.PortEdit().setText("8083");
    Apply(dialog);
    EXPECT_EQ(m_asked.size(), 1u);

    // Enter applies too, and the dialog stays.
    network.PortEdit().setText("8084");
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(CurrentLocalValues()->AppSettings.InteropServerPort, 8084);
    EXPECT_EQ(m_asked.size(), 2u);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SettingsDialogTest, ARefusedSwitchKeepsThePageAndApplyNeverWritesThePageNotEntered)
{
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 189, 191);
    auto& network = PageAt<CSystemNetworkSettingPage>(dialog, 1);
    network.PortEdit().setText("9000");

    m_answer = 7;  // No
    // Clicked as the operator does, so that the tree's own click handling runs around the refusal.
    {
        CTreeCtrlEx& tree = dialog.Menu().Tree();
        TreeItem events = kNoItem;
        for (TreeItem item = tree.GetRootItem(); item != kNoItem; item = tree.GetNextVisibleItem(item)) {
            if (tree.GetItemText(item) == LangText(222)) {
                events = item;
            }
        }
        ASSERT_NE(events, kNoItem);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.GetItemRect(events, true).center());
        uitest::Flush();
    }
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0], LangText(188));
    EXPECT_EQ(dialog.Pages().CurrentPage(), &network) << "the changed page stays";
    EXPECT_EQ(network.PortEdit().text(), "9000");
    EXPECT_EQ(dialog.Menu().GetCurrentPage(), 1) << "the menu names the shown page again";
    EXPECT_EQ(dialog.Menu().Tree().GetItemText(dialog.Menu().Tree().GetSelectedItem()), LangText(191));

    m_answer = 6;
    Apply(dialog);
    const auto values = CurrentLocalValues();
    EXPECT_EQ(values->AppSettings.InteropServerPort, 9000);
    // The event page was never entered: its empty edits and unchecked boxes are not stored.
    EXPECT_EQ(values->AppSettings.FinishedEventDuration, 3600);
    EXPECT_EQ(values->AppSettings.NewEventHighlightTime, 10);
    EXPECT_NE(AppSettingsFile().find("<FinishedEventDuration>3600</FinishedEventDuration>"), std::string::npos);

    // Yes leaves the page; coming back shows the stored value.
    network.PortEdit().setText("1234");
    Select(dialog, 192, 222);
    EXPECT_EQ(dialog.Pages().CurrentPage(), dialog.Pages().GetPage(2));
    Select(dialog, 189, 191);
    EXPECT_EQ(network.PortEdit().text(), "9000");
}

TEST_F(SettingsDialogTest, ClosingSendsTheDialogClosedMessageOnceAndSavesNothing)
{
    const std::string before = AppSettingsFile();
    for (int way = 0; way < 2; ++way) {
        HubProbe probe;
        CDlgSetting dialog;
        Open(dialog);
        PageAt<CSystemAccountSettingPage>(dialog, 0).LoginStartBox().setChecked(false);
        if (way == 0) {
            QTest::mouseClick(&dialog.Panel().CloseButton(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
        ASSERT_TRUE(uitest::WaitFor([&] { return !dialog.isVisible(); })) << way;
        EXPECT_EQ(probe.Count(HubProbe::UM_DIALOG_CLOSED_MESSAGE), 1) << way;
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(AppSettingsFile(), before);
}

TEST_F(SettingsDialogTest, AccountApplySavesAndAnnouncesTheLogoffSettings)
{
    HubProbe probe;
    CDlgSetting dialog;
    Open(dialog);
    auto& account = PageAt<CSystemAccountSettingPage>(dialog, 0);
    account.AutoLogoffBox().setChecked(true);
    account.TimeoutEdit().setText("");
    Apply(dialog);
    const auto values = CurrentLocalValues();
    EXPECT_TRUE(values->AppSettings.EnableAutoLogoff);
    EXPECT_EQ(values->AppSettings.AutoLogoffTimeoutSeconds, 0) << "an empty edit reads as 0";
    EXPECT_EQ(probe.Count(UM_SETTINGS_CHANGED), 1);
}

TEST_F(SettingsDialogTest, AlarmTextSizeIsClampedAndAMissingCaptureFolderReverts)
{
    HubProbe probe;
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 192, 196);
    auto& page = PageAt<CFunctionETCSettingPage>(dialog, 3);
    const std::string defaultFolder = CPathEnvironments::GetInstance().GetCapturedImageFolder();
    EXPECT_EQ(page.CapturePathEdit().text().toStdString(), defaultFolder);
    EXPECT_FALSE(page.IsModified()) << "the default folder stands for the empty setting";
    EXPECT_FALSE(page.GISPathEdit().isEnabled());

    const struct {
        const char* typed;
        int stored;
    } sizes[] = {{"3", 5}, {"250", 100}, {"abc", 5}, {"", 5}, {"42", 42}, {"100", 100}, {"5", 5}};
    for (const auto& c : sizes) {
        page.TextSizeEdit().setText(c.typed);
        Apply(dialog);
        EXPECT_EQ(CurrentLocalValues()->AppSettings.AlarmKindTextSize, c.stored) << c.typed;
        EXPECT_EQ(page.TextSizeEdit().text().toStdString(), c.typed) << "the edit keeps the typed text";
    }
    EXPECT_EQ(CurrentLocalValues()->AlarmKindFont.Height, 5);
    const int fontMessages = probe.Count(UM_FUNCTION_SETTINGS_CHANGED);
    EXPECT_GE(fontMessages, 5);

    // A folder that does not exist reverts to the folder shown on entering; only the capture folder changed:
    // saved, nothing announced.
    const std::string other = m_base + "Shots";
    QDir().mkpath(QString::fromStdString(other));
    page.CapturePathEdit().setText(QString::fromStdString(other));
    Apply(dialog);
    EXPECT_EQ(CurrentLocalValues()->AppSettings.VideoCapturePath, other);
    EXPECT_EQ(probe.Count(UM_FUNCTION_SETTINGS_CHANGED), fontMessages);
    Select(dialog, 192, 222);
    Select(dialog, 192, 196);
    page.CapturePathEdit().setText(QString::fromStdString(m_base + "missing"));
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(page.CapturePathEdit().text().toStdString(), other);
    page.CapturePathEdit().setText(QString::fromStdString(defaultFolder));
    Apply(dialog);
    EXPECT_EQ(CurrentLocalValues()->AppSettings.VideoCapturePath, "") << "the default folder is stored empty";

    // Colour only: stored as RRGGBB and announced.
    m_pickedColour = 0x00336699;  // red 0x99, green 0x66, blue 0x33
    QTest::mouseClick(&page.ColourSwatch(), Qt::LeftButton, {}, QPoint(5, 5));
    Apply(dialog);
    EXPECT_EQ(CurrentLocalValues()->AppSettings.AlarmKindTextColor, "996633");
    EXPECT_EQ(probe.Count(UM_FUNCTION_SETTINGS_CHANGED), fontMessages + 1);
}

TEST_F(SettingsDialogTest, AMissingMapProgramIsKeptOnlyWhenTheOperatorSaysYes)
{
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 192, 196);
    auto& page = PageAt<CFunctionETCSettingPage>(dialog, 3);
    QTest::mouseClick(&page.InterlockBox(), Qt::LeftButton, {}, QPoint(4, page.InterlockBox().height() / 2));
    EXPECT_TRUE(page.GISPathEdit().isEnabled());
    page.GISPathEdit().setText("/nowhere/map.exe");
    const std::string before = AppSettingsFile();
    m_answer = 7;
    Apply(dialog);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_NE(m_asked[0].find("GIS"), std::string::npos);
    EXPECT_EQ(AppSettingsFile(), before);
    m_answer = 6;
    Apply(dialog);
    EXPECT_TRUE(CurrentLocalValues()->AppSettings.GISInterlock);
    EXPECT_EQ(CurrentLocalValues()->AppSettings.GISPath, "/nowhere/map.exe");
}

TEST_F(SettingsDialogTest, EventPageAnnouncesItsThreeValuesBeforeTheFileIsWritten)
{
    HubProbe probe;
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 192, 0);
    auto& page = PageAt<CFunctionEventSettingPage>(dialog, 2);
    EXPECT_EQ(page.Edit(CFunctionEventSettingPage::kFinishedDuration).text(), "3600");
    page.Edit(CFunctionEventSettingPage::kFinishedDuration).setText("");
    page.Box(CFunctionEventSettingPage::kBatchProcess).setChecked(true);
    page.Edit(CFunctionEventSettingPage::kSecondsAfter).setText("30");
    Apply(dialog);
    ASSERT_EQ(probe.Count(UM_EVENT_SETTINGS_CHANGED), 1);
    EXPECT_EQ(probe.eventRecord.finishedEventDuration, 0);
    EXPECT_EQ(probe.eventRecord.batchProcess, 1);
    EXPECT_EQ(probe.eventRecord.disconnectFinishedEvent, 0);
    EXPECT_EQ(probe.fileAtEventMessage.find("<PlaySecondsAfterEventOccurrence>30"), std::string::npos)
        << "sent before saving";
    EXPECT_NE(AppSettingsFile().find("<PlaySecondsAfterEventOccurrence>30</PlaySecondsAfterEventOccurrence>"),
              std::string::npos);

    // The sound file replaces alarm.wav (atomically), an unreadable one leaves it as it was.
    const std::string wav = m_base + "bell.wav";
    std::ofstream(wav, std::ios::binary) << "RIFF-test";
    QDir().mkpath(QString::fromStdString(CPathEnvironments::GetInstance().GetAudioFolder()));
    EXPECT_TRUE(CFunctionEventSettingPage::ReplaceAlarmSound(wav));
    EXPECT_EQ(ReadFile(CPathEnvironments::GetInstance().GetAlarmSoundPath()), "RIFF-test");
    EXPECT_FALSE(CFunctionEventSettingPage::ReplaceAlarmSound(m_base + "none.wav"));
    EXPECT_EQ(ReadFile(CPathEnvironments::GetInstance().GetAlarmSoundPath()), "RIFF-test");
}

TEST_F(SettingsDialogTest, RegionAppearanceApplyBuildsTheDefaultAppearanceWithTheEditedFields)
{
    CQelUserSettings::CROIAppearance changed = CQelUserSettings::GetInstance().GetROIAppearance();
    changed.SetInvertedFillColor("123456");
    changed.SetFillOpacity(90);
    CQelUserSettings::GetInstance().SetROIAppearance(changed);
    HubProbe probe;
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 194, 193);
    auto& page = PageAt<CScreenAnalyticsSettingPage>(dialog, 4);
    EXPECT_EQ(page.Edit(CScreenAnalyticsSettingPage::kFillOpacity).text(), "90");
    page.Edit(CScreenAnalyticsSettingPage::kLineWidth).setText("3");
    m_pickedColour = 0x000000FF;  // red
    QTest::mouseClick(&page.Swatch(CScreenAnalyticsSettingPage::kFillColour), Qt::LeftButton, {}, QPoint(5, 5));
    Apply(dialog);
    const auto& roi = CQelUserSettings::GetInstance().GetROIAppearance();
    EXPECT_EQ(roi.GetLineWidth(), 3);
    EXPECT_EQ(roi.GetFillColor(), "FF0000");
    EXPECT_EQ(roi.GetLineColor(), "4F77AF");
    EXPECT_EQ(roi.GetInvertedFillColor(), "000000") << "a new appearance: inverted fields at their defaults";
    EXPECT_EQ(probe.Count(UM_ANALYTICS_DISPLAY_CHANGED), 1);
    const std::string file = ReadFile(Setting() + "/QelUserSettings.xml");
    EXPECT_NE(file.find("FF0000"), std::string::npos) << file;
}

TEST_F(SettingsDialogTest, OnScreenTextSizesAreClampedAndDisplayChangesAskForARestart)
{
    HubProbe probe;
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 194, 195);
    auto& page = PageAt<CScreenOSDSettingPage>(dialog, 5);
    EXPECT_TRUE(page.Box(CScreenOSDSettingPage::kHardwareDecoding).isChecked());
    EXPECT_TRUE(page.Codec().isEnabled());

    const struct {
        const char* typed;
        int stored;
        const char* shown;
    } sizes[] = {{"2", 5, "5"}, {"101", 100, "100"}, {"x", 5, "5"}, {"16", 16, "16"}};
    for (const auto& c : sizes) {
        page.TextSizeEdit().setText(c.typed);
        page.IsModified();
        EXPECT_EQ(page.WorkingOSD().GetTextSize(), c.stored) << c.typed;
        EXPECT_EQ(page.TextSizeEdit().text().toStdString(), c.shown);
    }
    page.CellLineEdit().setText("9");
    page.IsModified();
    EXPECT_EQ(page.WorkingOSD().GetCellLineSize(), 5);
    EXPECT_EQ(page.CellLineEdit().text(), "9") << "the cell line edit keeps the typed text";

    // Hardware decoding off: stored empty, restart notice.
    QTest::mouseClick(&page.Box(CScreenOSDSettingPage::kHardwareDecoding), Qt::LeftButton, {},
                      QPoint(4, page.Box(CScreenOSDSettingPage::kHardwareDecoding).height() / 2));
    EXPECT_FALSE(page.Codec().isEnabled());
    Apply(dialog);
    EXPECT_EQ(CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetScreenVideo().GetHWCodec(), "");
    EXPECT_EQ(CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetScreenOSD().GetCellLineSize(), 5);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0], LangText(220));
    EXPECT_EQ(probe.Count(UM_OSD_SETTINGS_CHANGED), 1);
    EXPECT_NE(ReadFile(CPathEnvironments::GetInstance().GetScreenOsdPath()).find("5"), std::string::npos);

    // The software path toggled twice before applying is no change of it: no notice.
    auto& d3d = page.Box(CScreenOSDSettingPage::kD3DSubversion);
    d3d.setChecked(true);
    page.IsModified();
    d3d.setChecked(false);
    page.TextSizeEdit().setText("20");
    Apply(dialog);
    EXPECT_EQ(m_asked.size(), 1u);
    // Toggled once: the notice.
    d3d.setChecked(true);
    Apply(dialog);
    EXPECT_EQ(m_asked.size(), 2u);
}

// The installation's stored screen settings as they come (the new-record codec "Intel QSV"), on a computer without
// hardware decoding, or with it switched off ("None", empty): visiting the page and leaving it asks nothing, and
// applying it unchanged keeps the codec and asks for no restart.
TEST_F(SettingsDialogTest, LeavingTheOnScreenTextPageUntouchedAsksNothing)
{
    const struct {
        const char* what;
        bool hardware;
        const char* codec;
    } cases[] = {{"no hardware decoding", false, "Intel QSV"}, {"switched off", true, "None"},
                 {"no codec", true, ""}, {"on", true, "Intel QSV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayCapabilities::Get().hardwareDecoding = [&c] { return c.hardware; };
        CLocalScreenVideo video;
        video.SetHWCodec(c.codec);
        CGlobalDBInfo::GetInstance().GetSystemSettingInfo().SaveScreenVideo(&video);
        m_asked.clear();
        CDlgSetting dialog;
        Open(dialog);
        Select(dialog, 194, 195);
        auto& page = PageAt<CScreenOSDSettingPage>(dialog, 5);
        ASSERT_EQ(dialog.Pages().CurrentPage(), &page);
        EXPECT_FALSE(page.IsModified());
        Select(dialog, 189, 190);
        EXPECT_TRUE(m_asked.empty()) << "no question on leaving: " << (m_asked.empty() ? "" : m_asked[0]);
        EXPECT_NE(dialog.Pages().CurrentPage(), &page);
        Select(dialog, 194, 195);
        Apply(dialog);
        EXPECT_TRUE(m_asked.empty()) << "no restart notice";
        EXPECT_EQ(CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetScreenVideo().GetHWCodec(), c.codec);
    }
    DisplayCapabilities::Get().hardwareDecoding = [] { return true; };
}

TEST_F(SettingsDialogTest, WithoutDirect3D11TheVideoOptionsAreLocked)
{
    m_direct3D11 = false;
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 194, 195);
    auto& page = PageAt<CScreenOSDSettingPage>(dialog, 5);
    EXPECT_TRUE(page.Box(CScreenOSDSettingPage::kD3DSubversion).isChecked());
    EXPECT_FALSE(page.Box(CScreenOSDSettingPage::kD3DSubversion).isEnabled());
    EXPECT_FALSE(page.Box(CScreenOSDSettingPage::kHardwareDecoding).isChecked());
    EXPECT_FALSE(page.Box(CScreenOSDSettingPage::kHardwareDecoding).isEnabled());
    EXPECT_FALSE(page.Codec().isEnabled());
    page.TextSizeEdit().setText("30");
    Apply(dialog);
    EXPECT_EQ(CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetScreenVideo().GetHWCodec(), "Intel QSV");
    EXPECT_EQ(CGlobalDBInfo::GetInstance().GetSystemSettingInfo().GetScreenVideo().GetUseD3DSubversion(), 0);
}

TEST_F(SettingsDialogTest, AspectRatioApplySavesAndSendsTheOption)
{
    HubProbe probe;
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 194, 196);
    auto& page = PageAt<CScreenETCSettingPage>(dialog, 6);
    page.AspectBox().setChecked(true);
    Apply(dialog);
    EXPECT_TRUE(CurrentLocalValues()->AppSettings.EnableAspectRatio);
    EXPECT_NE(AppSettingsFile().find("<EnableAspectRatio>1</EnableAspectRatio>"), std::string::npos);
    ASSERT_EQ(probe.Count(UM_SCREEN_OPTION_CHANGED), 1);
    for (const auto& m : probe.messages) {
        if (m.first == UM_SCREEN_OPTION_CHANGED) {
            EXPECT_EQ(m.second, 1u);
        }
    }
}

// The pages' file and folder pickers are the client's own dialogs in its dark look: the map program is named in
// the save form (every file listed, no question about replacing the file named), the capture folder is picked
// from the folder shown, the alarm sound opened from the Audio folder as a WAV file. What the operator chooses
// reaches the page, the sound at once. (Run again at device pixel ratio 2 by CTest.)
TEST_F(SettingsDialogTest, ScreenshotThePickersAreTheClientsDarkDialogs)
{
    CDlgSetting dialog;
    Open(dialog);
    auto& etc = PageAt<CFunctionETCSettingPage>(dialog, 3);
    auto& event = PageAt<CFunctionEventSettingPage>(dialog, 2);
    const std::string program = m_base + "map/mapviewer";
    const std::string shots = m_base + "Shots";
    const std::string sound = m_base + "sounds/bell.wav";
    for (const std::string& folder : {m_base + "map", shots, m_base + "sounds"}) {
        QDir().mkpath(QString::fromStdString(folder));
    }
    std::ofstream(program) << "#!/bin/sh\n";
    std::ofstream(sound, std::ios::binary) << "RIFF-bell";
    const std::string audio = CPathEnvironments::GetInstance().GetAudioFolder();

    const struct {
        const char* name;
        int group, item;
        CSettingPageBase* page;
        int button;
        QString dialogName;
        QFileDialog::FileMode mode;
        QStringList filters;
        std::string folder;  // where the dialog opens
        std::string chosen;
        std::function<std::string()> taken;  // what the page made of the choice ...
        std::string expected;                // ... once it took it
    } pickers[] = {
        {"map_program", 192, 196, &etc, CFunctionETCSettingPage::kBrowseGIS, SettingDialogs::kFileDialogName,
         QFileDialog::AnyFile, {QString::fromStdString(LangText(387)) + " (*)"}, m_base + "map", program,
         [&etc] { return etc.GISPathEdit().text().toStdString(); }, program},
        {"capture_folder", 192, 196, &etc, CFunctionETCSettingPage::kBrowseCapture,
         SettingDialogs::kFolderDialogName, QFileDialog::Directory, {},
         CPathEnvironments::GetInstance().GetCapturedImageFolder(), shots,
         [&etc] { return etc.CapturePathEdit().text().toStdString(); }, shots},
        {"alarm_sound", 192, 222, &event, CFunctionEventSettingPage::kSoundFile, SettingDialogs::kFileDialogName,
         QFileDialog::ExistingFile, {"WAV Files (*.wav)"}, audio, sound,
         [] { return ReadFile(CPathEnvironments::GetInstance().GetAlarmSoundPath()); }, "RIFF-bell"},
    };
    Select(dialog, 192, 196);
    // The map program's field and button are on with the interlock.
    QTest::mouseClick(&etc.InterlockBox(), Qt::LeftButton, {}, QPoint(4, etc.InterlockBox().height() / 2));
    etc.GISPathEdit().setText(QString::fromStdString(m_base + "map/oldviewer"));
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    for (const auto& p : pickers) {
        SCOPED_TRACE(p.name);
        Select(dialog, p.group, p.item);
        CIButton* button = nullptr;
        for (CIButton* child : p.page->findChildren<CIButton*>()) {
            button = child->GetControlId() == p.button ? child : button;
        }
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        uitest::CFileDialogAnswer answer;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        bool asksBeforeReplacing = true;
        answer.OnDialog([&](QFileDialog& shown) {
            mode = shown.fileMode();
            asksBeforeReplacing = !shown.testOption(QFileDialog::DontConfirmOverwrite);
        });
        answer.Queue(QString::fromStdString(p.chosen));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(uitest::WaitFor([&] { return answer.Count() == 1 && p.taken() == p.expected; })) << p.taken();
        const uitest::FileDialogSeen& seen = answer.Seen()[0];
        EXPECT_EQ(seen.objectName, p.dialogName);
        EXPECT_EQ(mode, p.mode);
        if (p.mode != QFileDialog::Directory) {
            EXPECT_EQ(seen.filters, p.filters);
        }
        EXPECT_EQ(seen.folder.toStdString(), QDir(QString::fromStdString(p.folder)).absolutePath().toStdString());
        EXPECT_EQ(answer.Replaced(), 0) << "no question about replacing a file";
        if (p.mode == QFileDialog::AnyFile) {
            EXPECT_FALSE(asksBeforeReplacing);
        }
        EXPECT_EQ(seen.shot.devicePixelRatio(), ratio) << "drawn at the screen's density";
        EXPECT_GT(uitest::DarkShare(seen.shot), 0.7);
        if (!qEnvironmentVariableIsEmpty("ZEM_UI_SCREENSHOT_DIR")) {
            seen.shot.save(qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR") +
                           QString("/settings_%1_dialog_dpr%2.png").arg(p.name).arg(qRound(ratio)));
        }
    }
}

// Every page in the dialog, saved for looking at (run again at device pixel ratio 2 by CTest).
TEST_F(SettingsDialogTest, ScreenshotEveryPage)
{
    CDlgSetting dialog;
    Open(dialog);
    const char* folder = std::getenv("ZEM_UI_SCREENSHOT_DIR");
    const QString dir = folder != nullptr ? QString(folder) : QString("/tmp/zem-shots");
    QDir().mkpath(dir);
    const struct {
        int group, item;
        const char* name;
    } pages[] = {{189, 190, "account"},  {189, 191, "network"}, {192, 222, "event"},     {192, 196, "function_etc"},
                 {194, 193, "analytics"}, {194, 195, "osd"},     {194, 196, "screen_etc"}};
    for (const auto& p : pages) {
        Select(dialog, p.group, p.item);
        QTest::qWait(20);
        const QImage image = dialog.grab().toImage();
        EXPECT_EQ(image.width(), static_cast<int>(1024 * dialog.devicePixelRatioF()));
        image.save(dir + "/settings_" + p.name + "_dpr" + QString::number(static_cast<int>(dialog.devicePixelRatioF())) +
                   ".png");
    }
}

}  // namespace settingsdialogtest

namespace settingsdialogtest {

// The shared look of the pages: check boxes as wide as their caption plus the box, edit frames white or grey.
TEST_F(SettingsDialogTest, CheckBoxesFitTheirCaptionAndEditFramesFollowTheEnabledState)
{
    CDlgSetting dialog;
    Open(dialog);
    Select(dialog, 192, 196);
    auto& page = PageAt<CFunctionETCSettingPage>(dialog, 3);
    for (CColorButton* box : {&page.InterlockBox(), &page.EventFolderBox()}) {
        const int text = QFontMetrics(box->font()).horizontalAdvance(box->text());
        EXPECT_NEAR(box->width(), text + 22, 1) << box->text().toStdString();
    }
    QTest::qWait(20);
    const QImage image = page.grab().toImage();
    const qreal ratio = page.devicePixelRatioF();
    const auto pixel = [&](const QLineEdit& edit) {
        // Inside the cell, between the cell's edge and the edit.
        const QPoint at = edit.geometry().topLeft() + QPoint(-3, edit.height() / 2);
        return image.pixelColor(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio));
    };
    EXPECT_FALSE(page.GISPathEdit().isEnabled());
    EXPECT_EQ(pixel(page.GISPathEdit()), QColor(0xF0, 0xF0, 0xF0)) << "a disabled edit's cell";
    EXPECT_EQ(pixel(page.TextSizeEdit()), QColor(Qt::white)) << "an enabled edit's cell";
}

}  // namespace settingsdialogtest
