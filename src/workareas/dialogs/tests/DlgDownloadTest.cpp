// The export dialog: its checks, the hand-over to the export program's fixture, the result texts, the
// remembered settings, the start of the export program, and what it looks like.

#include "workareas/dialogs/DlgDownload.h"

#include "panels/PBVideoPanel.h"
#include "workareas/dialogs/ExportDialogHook.h"

#include "ActionItemsTestDb.h"
#include "PanelScreenshot.h"
#include "ProgramDialogs.h"
#include "SpinFieldLook.h"
#include "QtTestEnvironment.h"
#include "Heartbeat.h"
#include "HostilePeer.h"
#include "Loopback.h"
#include "TestServices.h"
#include "core/ReplacingFile.h"
#include "local/GlobalLocalInfo.h"
#include "app/ClientSkin.h"
#include "core/MultiLang.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// The program's English texts, once for the process.
class DownloadTextsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        CMultiLang::GetInstance().LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable,
                                               CMultiLang::kLanguageEnglish);
    }
};
const auto* const g_downloadTexts = ::testing::AddGlobalTestEnvironment(new DownloadTextsEnvironment);

// The user's settings file of the program's local settings, in a folder of the test's own.
struct Harness {
    Harness() { CGlobalLocalInfo::GetInstance().GetUserSettings().Load(folder.Path() + "/UserSettings.xml"); }
    ~Harness()
    {
        uitest::WaitForLocalFileSaves();
        CGlobalLocalInfo::GetInstance().GetUserSettings().Load("");
    }
    // The user's settings once the saves asked for so far are written.
    CLocalUserSettings& Settings()
    {
        EXPECT_TRUE(uitest::WaitForLocalFileSaves());
        return CGlobalLocalInfo::GetInstance().GetUserSettings();
    }

    zemtest::TempDir folder;
    std::vector<std::string> messages;
    std::vector<std::string> userLog;

    ExportContext Context(int port)
    {
        ExportContext context;
        context.userId = "operator";
        context.userPassword = "Login#Pass1";
        context.serverAddress = "10.1.1.1";
        context.serverPort = 8000;
        context.target.port = port;
        context.showMessage = [this](const std::string& text) { messages.push_back(text); };
        context.writeUserLog = [this](int type, int id, int relatedType, const std::string& detail) {
            userLog.push_back(std::to_string(type) + ":" + std::to_string(id) + ":" + std::to_string(relatedType) +
                              ":" + detail);
        };
        return context;
    }
};

// `program`: the export program to start ("" for none); `folder`: where the export goes ("" for the temporary folder).
std::unique_ptr<CDlgDownload> MakeDialog(Harness& harness, int port, const std::string& cameraName = "Gate A",
                                         const std::string& program = {}, const std::string& folder = {})
{
    ExportContext context = harness.Context(port);
    context.target.program = program;
    auto dialog = std::make_unique<CDlgDownload>(context);
    dialog->SetCamera({7, cameraName, 2, 4});
    dialog->SetTimeRange(1'800'000'000, 1'800'000'060);
    dialog->show();
    dialog->ReasonEdit().setText("court order 12");
    dialog->FolderEdit().setText(
        QString::fromStdString(folder.empty() ? std::filesystem::temp_directory_path().string() : folder));
    return dialog;
}

}  // namespace

TEST(DlgDownloadTest, PasswordRulesOfTheSelfPlayingProgram)
{
    struct Case {
        int kindIndex;
        bool useBox;
        const char* password;
        int text;  // the message text shown, 0 for none (the checks pass to the hand-over)
    } cases[] = {
        {1, true, "abcdef123", 298},  // two classes
        {1, true, "abcdef12!", 0},    // three classes
        {1, true, "Ab1!Ab1!", 298},   // eight characters
        {1, true, "", 297},
        {1, false, "x", 0},           // no password asked for
        {2, true, "x", 0},            // MP4: the box is disabled and ignored
    };
    const int port = zemtest::FreeTcpPort();  // nobody listens: the hand-over fails with text 300
    for (const Case& c : cases) {
        Harness harness;
        auto dialog = MakeDialog(harness, port);
        dialog->KindList().setCurrentIndex(c.kindIndex);
        dialog->PasswordCheck().setChecked(c.useBox);
        dialog->PasswordEdit().setText(c.password);
        dialog->OnExport();
        ASSERT_EQ(harness.messages.size(), 1u) << c.password;
        if (c.text == 298) {
            EXPECT_EQ(harness.messages[0], FormatLanguageText(LangText(298), {"9"}));
        } else if (c.text != 0) {
            EXPECT_EQ(harness.messages[0], LangText(c.text));
        } else {
            EXPECT_EQ(harness.messages[0], LangText(300)) << c.password;
        }
        EXPECT_EQ(harness.userLog.size(), c.text == 0 ? 1u : 0u);
    }
}

TEST(DlgDownloadTest, InputChecksKeepTheDialogOpen)
{
    const int port = zemtest::FreeTcpPort();
    struct Case {
        std::function<void(CDlgDownload&)> change;
        std::string message;
    } cases[] = {
        {[](CDlgDownload& d) { d.ReasonEdit().clear(); }, LangText(374)},
        {[](CDlgDownload& d) { d.PatternEdit().setText("a:b"); }, FormatLanguageText(LangText(402), {LangText(288)})},
        {[](CDlgDownload& d) { d.PatternEdit().setText("   "); }, FormatLanguageText(LangText(402), {LangText(288)})},
        {[](CDlgDownload& d) { d.ToPicker().setDateTime(QDateTime::fromSecsSinceEpoch(1'800'000'004)); },
         LangText(293)},
        {[](CDlgDownload& d) {
             d.SetDurationMode(true);
             d.DurationEdit().clear();
         },
         LangText(293)},
        {[](CDlgDownload& d) { d.FolderEdit().clear(); }, LangText(293)},
    };
    for (const Case& c : cases) {
        Harness harness;
        auto dialog = MakeDialog(harness, port);
        c.change(*dialog);
        dialog->OnExport();
        ASSERT_EQ(harness.messages.size(), 1u);
        EXPECT_EQ(harness.messages[0], c.message);
        EXPECT_TRUE(harness.userLog.empty());
        EXPECT_FALSE(dialog->WasHandedOver());
    }
}

TEST(DlgDownloadTest, AFileInPlaceOfTheFolderIsRefusedAndKept)
{
    zemtest::TempDir dir;
    const std::string file = dir.Path() + "/not-a-folder";
    std::ofstream(file) << "keep me";
    Harness harness;
    auto dialog = MakeDialog(harness, zemtest::FreeTcpPort());
    dialog->FolderEdit().setText(QString::fromStdString(file));
    dialog->OnExport();
    ASSERT_EQ(harness.messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST(DlgDownloadTest, NoListenerShowsText300AndStillLogs)
{
    Harness harness;
    auto dialog = MakeDialog(harness, zemtest::FreeTcpPort());
    dialog->KindList().setCurrentIndex(dialog->KindList().findData(exportrules::kKindMp4));
    // The settings are remembered however slowly the disk flushes the user's file, and the window does not wait.
    CReplacingFile::SetBeforeRenameHook(
        [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(uitest::kGuardedWaitMs)); });
    uitest::CHeartbeat heartbeat;
    dialog->OnExport();
    QTest::qWait(50);
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << "the window waited for the settings file";
    ASSERT_EQ(harness.messages.size(), 1u);
    EXPECT_EQ(harness.messages[0], LangText(300));
    ASSERT_EQ(harness.userLog.size(), 1u);
    EXPECT_EQ(harness.userLog[0], "4010:7:1:court order 12");
    EXPECT_EQ(harness.Settings().GetInt(3, "BackupKind", 0), exportrules::kKindMp4);
    EXPECT_EQ(CGlobalLocalInfo::GetInstance().GetTargetFolder(), std::filesystem::temp_directory_path().string());
    CReplacingFile::SetBeforeRenameHook(nullptr);
    CLocalUserSettings file;
    file.Load(harness.folder.Path() + "/UserSettings.xml");
    EXPECT_EQ(file.GetString(3, "FileName", ""), "[N]_[P]");
}

TEST(DlgDownloadTest, AnExportToASilentProgramLeavesTheWindowBeatingAndShowsItWaits)
{
    // An export program that takes the connection and never answers: the hand-over waits for its time-out.
    int port = 0;
    const int listener = zemtest::ListenOnLoopback(port, 4);
    ASSERT_GE(listener, 0);
    // The program is started first (it ends at once here, so it is started every time) and given its start-up time.
    zemtest::TempDir dir;
    const std::string program = dir.Path() + "/Carvex";
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Harness harness;
    auto dialog = MakeDialog(harness, port, "Gate A", program, dir.Path());
    bool waitingShown = false;
    QTimer::singleShot(300, dialog.get(), [&] { waitingShown = !dialog->isEnabled(); });
    uitest::CHeartbeat heartbeat;
    dialog->OnExport();
    QTest::qWait(50);  // the beat after the export
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << "the window waited for the export program";
    EXPECT_TRUE(waitingShown) << "the dialog took input while it waited";
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_EQ(harness.messages, std::vector<std::string>{LangText(300)});
    EXPECT_EQ(harness.userLog.size(), 1u);
    close(listener);
}

// The dialog as the playback panel opens it through the program's hook, for a camera of the program's store:
// its fields take typing (the duration only digits, the password masked), and Enter in a field neither exports
// nor closes it.
TEST(DlgDownloadTest, TheProgramsDialogTakesTypingInItsFields)
{
    ZEM_REQUIRE_MARIADB(maria);
    ActionItemsTestDb database(maria);
    ASSERT_TRUE(database.Open(maria)) << database.db.Error();
    database.db.Insert("TBL_Camera", {{"no", "7"}, {"name", "Gate A"}, {"xun_no", "2"}, {"xun_channel", "4"}});
    ProgramStoreOver program(database.Client());
    InstallExportDialogHook();
    const auto start = std::chrono::system_clock::from_time_t(1'800'000'000);
    const SystemTime from = ToLocalSystemTime(start);
    const SystemTime to = ToLocalSystemTime(start + std::chrono::minutes(1));
    const bool opened = OperateModal<CDlgDownload>(
        [&] { CPBVideoPanel::DownloadVideoHook()(nullptr, 7, from, to); },
        [](CDlgDownload& dialog) {
            QTest::keyClicks(&dialog.ReasonEdit(), "court order 12");
            QTest::keyClick(&dialog.ReasonEdit(), Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible());
            dialog.SetDurationMode(true);
            QTest::keyClicks(&dialog.DurationEdit(), "1a5");
            dialog.KindList().setCurrentIndex(1);
            dialog.PasswordCheck().setChecked(true);
            QTest::keyClicks(&dialog.PasswordEdit(), "Secret#99");
            dialog.PatternEdit().setCursorPosition(dialog.PatternEdit().text().size());
            QTest::keyClicks(&dialog.PatternEdit(), "_x");

            EXPECT_EQ(dialog.ReasonEdit().text(), "court order 12");
            EXPECT_EQ(dialog.DurationEdit().text(), "15");
            EXPECT_EQ(dialog.PasswordEdit().text(), "Secret#99");
            EXPECT_FALSE(dialog.PasswordEdit().displayText().contains("Secret")) << "masked";
            EXPECT_EQ(dialog.PatternEdit().text(), "[N]_[P]_x");
            time_t first = 0;
            time_t last = 0;
            EXPECT_TRUE(dialog.ValidateTimeRange(first, last));
            EXPECT_EQ(last - first, 15 * 86400);
            EXPECT_EQ(first, 1'800'000'000);
            const CExportTaskData task = dialog.MakeTask(first, last, "Secret#99");
            EXPECT_EQ(task.GetCameras().size(), 1u);
            for (const auto& [id, camera] : task.GetCameras()) {
                EXPECT_EQ(camera.GetCameraName(), "Gate A");
            }
            EXPECT_EQ(task.GetFileName(), "[N]_[P]_x");
            // Tab goes through the fields in the order of the form, the two check boxes included, and ends on
            // export and cancel.
            std::vector<int> order;
            for (const CTabOrder::Entry& entry : dialog.TabOrder().Entries()) {
                const auto* button = qobject_cast<const CIButton*>(entry.control);
                order.push_back(button != nullptr ? button->GetControlId() : entry.control->property("controlId").toInt());
            }
            EXPECT_EQ(order, (std::vector<int>{77002, 77004, 77006, 77007, 77008, 77009, 77010, 77012, 77015, 77016,
                                               77017, 77019, 77020, 77022, 77023, 77024, 77025}));
            dialog.reject();
        });
    CPBVideoPanel::DownloadVideoHook() = nullptr;
    EXPECT_TRUE(opened);
}

TEST(DlgDownloadTest, TheButtonsActWhenClicked)
{
    // The dialog's control ids do not fit in the 16 bits a button's command carries, and its buttons are toggles
    // that report a click as "on" or "off".
    Harness harness;
    auto dialog = MakeDialog(harness, zemtest::FreeTcpPort());
    auto button = [&dialog](int id) -> CIButton* {
        for (CIButton* child : dialog->findChildren<CIButton*>()) {
            if (child->GetControlId() == id) {
                return child;
            }
        }
        return nullptr;
    };
    CIButton* exportButton = button(CDlgDownload::kExportButton);
    ASSERT_NE(exportButton, nullptr);
    QTest::mouseClick(exportButton, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(uitest::WaitFor([&harness] { return !harness.userLog.empty(); }));
    EXPECT_EQ(harness.messages, std::vector<std::string>{LangText(300)});  // nobody listens on the port
    EXPECT_FALSE(dialog->isVisible());

    auto second = MakeDialog(harness, zemtest::FreeTcpPort());
    dialog = std::move(second);
    CIButton* cancel = button(CDlgDownload::kCancelButton);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(uitest::WaitFor([&dialog] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST(DlgDownloadTest, HandOverToTheExportProgramAndRememberedSettings)
{
    const auto port = zemtest::Env("ZEM_TEST_EXPORT_PORT");
    const auto wireLog = zemtest::Env("ZEM_TEST_EXPORT_LOG");
    if (!port || !wireLog) {
        ZEM_SKIP_OR_FAIL(zemtest::MissingServiceMessage("ZEM_TEST_EXPORT_PORT"));
    }
    Harness harness;
    const std::string camera = "Dialog cam " + std::to_string(::getpid());
    auto dialog = MakeDialog(harness, std::atoi(port->c_str()), camera);
    dialog->PatternEdit().setText("  [N]_[P]  ");
    dialog->DeviceFolderCheck().setChecked(true);
    dialog->OnExport();
    EXPECT_TRUE(dialog->WasHandedOver());
    ASSERT_EQ(harness.messages.size(), 1u);
    EXPECT_EQ(harness.messages[0], LangText(299) + "\r\n" + LangText(301));  // AVI
    EXPECT_EQ(harness.Settings().GetString(3, "FileName", ""), "[N]_[P]");
    EXPECT_TRUE(harness.Settings().GetBool(3, "UseDeviceNameFolder", false));
    std::vector<std::string> lines;
    for (int i = 0; i < 100 && lines.empty(); ++i) {
        lines = zemtest::LinesWith(*wireLog, camera);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<filename>[N]_[P]</filename>"), std::string::npos);
    EXPECT_NE(lines[0].find("<userpw>***</userpw>"), std::string::npos);
    EXPECT_EQ(lines[0].find("Login#Pass1"), std::string::npos);
}

TEST(DlgDownloadTest, TheExportProgramIsStartedOnceAndA500IsAFailure)
{
    zemtest::TempDir dir;
    const int port = zemtest::FreeTcpPort();
    const std::string program = dir.Path() + "/Carvex";
    const std::string log = dir.Path() + "/wire.log";
    const std::string starts = dir.Path() + "/starts";
    {
        // A python program itself, as the export program is one executable: found again by its path.
        std::ofstream script(program);
        script << "#!/usr/bin/python3\nimport runpy, sys\nopen('" << starts << "', 'a').write('start\\n')\n"
               << "sys.argv = ['fixture', '--port', '" << port << "', '--status', '500', '--log', '" << log
               << "']\nrunpy.run_path('" << ZEM_EXPORT_FIXTURE << "', run_name='__main__')\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Harness harness;
    for (int i = 0; i < 2; ++i) {
        ExportContext context = harness.Context(port);
        context.target.program = program;
        CDlgDownload dialog(context);
        dialog.SetCamera({7, "cam", 2, 4});
        dialog.SetTimeRange(1'800'000'000, 1'800'000'060);
        dialog.show();
        dialog.ReasonEdit().setText("r");
        dialog.FolderEdit().setText(QString::fromStdString(dir.Path()));
        dialog.OnExport();
        if (i == 0) {
            ASSERT_TRUE(zemtest::WaitForTcpPort(port, 10000));
        }
    }
    // A 500 is not a hand-over.
    EXPECT_EQ(harness.messages.back(), LangText(300));
    EXPECT_EQ(zemtest::ReadFile(starts), "start\n");
    // The first task may come before a slow start has the port open (the hand-over waits only half a
    // second); the second reaches the program that is already running.
    EXPECT_GE(zemtest::LinesWith(log, "<ExportTask>").size(), 1u);
    std::string pids;
    zemtest::RunProgram({"pgrep", "-f", "--", program}, &pids);
    for (const std::string& pid : {pids.substr(0, pids.find('\n'))}) {
        if (!pid.empty()) {
            zemtest::RunProgram({"kill", pid});
        }
    }
}

// An export program that answers badly (silent, endless, redirecting, cut, closing) is a failed hand-over, and
// the window goes on drawing while the dialog waits for it. (Its 200 is taken whatever its body: the
// program's reply is not read further.)
TEST(DlgDownloadTest, AHostileExportProgramIsAFailureAndTheWindowKeepsDrawing)
{
    ZEM_REQUIRE_HOSTILE(hostile);
    const zemtest::HostileReplyCase cases[] = {
        {"silent", "limit=10"}, {"huge", "limit=10"}, {"redirect", ""}, {"cut-body", ""}, {"close", ""},
    };
    for (const auto& c : cases) {
        const int port = zemtest::HostileServe(hostile, c.scenario, c.params);
        ASSERT_GT(port, 0) << c.scenario;
        Harness harness;
        auto dialog = MakeDialog(harness, port);
        uitest::CHeartbeat heartbeat;
        const auto start = std::chrono::steady_clock::now();
        dialog->OnExport();
        QTest::qWait(30);  // the beat after the call counts a stall inside it
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(static_cast<int>((3 + zemtest::kDeadlineSlackS) * 1000 + 1000)))
            << c.scenario;
        EXPECT_FALSE(dialog->WasHandedOver()) << c.scenario;
        EXPECT_EQ(harness.messages, std::vector<std::string>{LangText(300)}) << c.scenario;
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << c.scenario;
        EXPECT_GE(zemtest::HostileConnections(hostile, port), 1) << c.scenario;
    }
}

TEST(DlgDownloadScreenshotTest, LooksLikeTheOtherDialogs)
{
    Harness harness;
    auto dialog = MakeDialog(harness, 1);
    dialog->KindList().setCurrentIndex(1);
    dialog->PasswordCheck().setChecked(true);
    dialog->PasswordEdit().setText("secret");
    dialog->show();
    SavePanelShot(*dialog, "export_dialog");
    // Browse and Preview stand inside the output frame, clear of its two border lines.
    const QRect inside = dialog->FrameRect(2).adjusted(2, 2, -2, -2);
    int found = 0;
    for (CIButton* button : dialog->findChildren<CIButton*>()) {
        if (button->GetControlId() == CDlgDownload::kBrowseButton ||
            button->GetControlId() == CDlgDownload::kPreviewButton) {
            ++found;
            EXPECT_TRUE(inside.contains(button->geometry())) << button->GetControlId();
        }
    }
    EXPECT_EQ(found, 2);
    // The date-time fields' spin buttons show their arrows plainly on the dialog's dark ground.
    for (QDateTimeEdit* field : {&dialog->FromPicker(), &dialog->ToPicker()}) {
        EXPECT_GE(uitest::SpinArrowContrast(*field), 100);
    }
}
