#include "AppTestSupport.h"

#include "analytics/records/VAR.h"
#include "app/CenterMonitorController.h"
#include "core/MultiLang.h"
#include "local/GlobalLocalInfo.h"
#include "ui/windows/WMManager.h"

#include "QtTestEnvironment.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>

#include <fstream>
#include <unistd.h>
#include <memory>

namespace apptest {

const std::map<int, std::string>& ClientTexts()
{
    static const std::map<int, std::string> texts = {
        {0, "OK"},
        {1, "Cancel"},
        {43, "OK"},
        {44, "Cancel"},
        {48, "Operator login"},
        {49, "Login ID"},
        {50, "Password"},
        {51, "Server"},
        {52, "Port"},
        {53, "Caps Lock is on"},
        {55, "Cancel"},
        {56, "Yes"},
        {57, "No"},
        {58, "Retry"},
        {59, "Abort"},
        {60, "Ignore"},
        {62, "Try again"},
        {111, "User accounts"},
        {112, "System settings"},
        {113, "Cameras"},
        {114, "Recorders"},
        {115, "Analytics servers"},
        {89, "%s is running"},
        {131, "%s"},
        {132, "Version %s"},
        {140, "No configuration database"},
        {141, "Not at this time"},
        {144, "Login failed"},
        {145, "Last try"},
        {146, "Tries left"},
        {147, "Wrong login"},
        {148, "Locked"},
        {149, "Expired"},
        {150, "No server"},
        {151, "Disabled"},
        {380, "Upgrade"},
        {381, "Installing"},
        {382, "Upgrade failed"},
        {383, "Upgrade done"},
        {424, "Tries left today"},
        {425, "today"},
        {446, "Do you want to end the program?"},
        {489, "Logged in elsewhere"},
        {490, "Register this computer?"},
        {491, "Period over"},
        {492, "Computer Registration Request"},
        {493, "Adapter Name"},
        {494, "IP Address"},
        {495, "MAC Address"},
        {496, "Device Name"},
        {497, "Description"},
        {498, "Network Adapter List"},
        {499, "Adapter Name"},
        {500, "Registration Information"},
        {501, "Request"},
        {502, "Not requested"},
        {503, "Requested"},
        {7, "Playback"},
        {81, "Device ID"},
        {118, "Analytics"},
        {120, "The program restarts now."},
        {137, "The window could not be created. %s"},
        {167, "Device information"},
        {168, "Recorder"},
        {169, "Rec. address"},
        {170, "Vendor"},
        {171, "Model"},
        {172, "Type"},
        {173, "Rec. channel"},
        {174, "Address"},
        {175, "RTSP port"},
        {176, "Web port"},
        {177, "Channel"},
        {182, "Reloading the configuration..."},
        {183, "The configuration was reloaded."},
        {185, "Analytics addr."},
        {187, "OK"},
        {203, "The program restarts for its update."},
        {234, "Measure input"},
        {235, "Measure search"},
        {236, "Intelligent search"},
        {269, "Hidden columns"},
        {270, "Shown columns"},
        {271, "Choose columns"},
        {274, "Select all"},
        {281, "h"},
        {282, "min"},
        {315, "User"},
        {329, "Apply the new columns?"},
        {330, "Show at least one column."},
        {401, "Camera"},
        {467, "No."},
        {474, "Releasing the pauses..."},
        {516, "Monitoring groups"},
        {517, "Intelligent events"},
        {518, "Monitoring group"},
        {519, "Intelligent events"},
        {527, "Paused devices"},
        {528, "Release"},
        {529, "Device ID"},
        {530, "Paused at"},
        {531, "Pause"},
        {532, "Release the selected pauses?"},
        {533, "The pauses were released."},
        {534, "The pauses could not be released."},
        {535, "The management server does not answer."},
        {536, "The login is tried again in %d s."},
        {537, "Logging in..."},
        {538, "Log in"},
        {540, "The configuration database does not answer."},
        {121, "This message closes in %d seconds."},
    };
    return texts;
}

void WriteClientTexts(const std::string& folder)
{
    std::ofstream file(folder + "/ZEM_ENG.txt");
    const int last = ClientTexts().rbegin()->first;
    for (int number = 0; number <= last; ++number) {
        auto text = ClientTexts().find(number);
        file << (text != ClientTexts().end() ? text->second : std::string()) << "\n";
    }
}

namespace {

// Every test of the folder runs in English, with one delivery's buyer settings.
class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_folder = std::make_unique<zemtest::TempDir>();
        WriteClientTexts(m_folder->Path());
        CMultiLang::GetInstance().LoadTextFile(m_folder->Path(), "ZEM", CMultiLang::kMainTable,
                                               CMultiLang::kLanguageEnglish);
        CGlobalLocalInfo::GetInstance().SetLanguage("English");
        CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& values) {
            values.ProductName = "Zem Client";
            values.About = "About Zem Client";
            values.Copyright = "Copyright (C) Zem Systems. All rights reserved.";
        });
    }

private:
    std::unique_ptr<zemtest::TempDir> m_folder;
};

[[maybe_unused]] ::testing::Environment* const g_clientEnvironment =
    ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

}  // namespace

CHubRecorder::CHubRecorder(std::vector<uint32_t> messages)
{
    for (uint32_t message : messages) {
        CWMManagerEx::GetInstance()->Register(this, message);
    }
}

CHubRecorder::~CHubRecorder()
{
    CWMManagerEx::GetInstance()->Unregister(this);
}

bool CHubRecorder::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        m_seen.push_back(hub->Message());
        return true;
    }
    return QObject::event(event);
}

void CTestMonitor::LayoutChildren()
{
    ++layouts;
    TitleBar().setGeometry(3, 3, width() - 6, TitleBar().GetBarHeight());
}

void SaveShot(QWidget& window, const std::string& name)
{
    const char* folder = std::getenv("ZEM_UI_SCREENSHOT_DIR");
    const QString dir = folder != nullptr && *folder != 0 ? QString(folder) : QString("/tmp/zem-shots");
    QDir().mkpath(dir);
    const int ratio = static_cast<int>(window.devicePixelRatioF() + 0.5);
    window.grab().save(dir + "/" + QString::fromStdString(name) + "_dpr" + QString::number(ratio) + ".png");
}

std::shared_ptr<EventMonitorRecords> UseTestEventMonitor()
{
    auto records = std::make_shared<EventMonitorRecords>();
    std::weak_ptr<EventMonitorRecords> weak = records;
    CCenterMonitorController::SetEventMonitorFactory([weak] {
        CCenterMonitorController::EventMonitorParts parts;
        parts.window = std::make_unique<CTestMonitor>(CBaseMonitor::kEventMonitor);
        parts.deliver = [weak](const std::shared_ptr<CVAR>& record) {
            if (auto target = weak.lock()) {
                std::lock_guard guard(target->lock);
                ++target->seen[record->GetTimeText()];
                ++target->count;
            }
            return 1;
        };
        return parts;
    });
    return records;
}

void UseMonitorRects(const std::string& path, const MonitorRect& eventMonitor, const MonitorRect& detailMonitor)
{
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& values) {
        values.MonitorRectInfo.SetFilePath(path);
        values.MonitorRectInfo.EventMonitor = eventMonitor;
        values.MonitorRectInfo.DetailMonitor = detailMonitor;
    });
}

MonitorRect ReadMonitorRect(const std::string& path, int kind)
{
    CMonitorRectInfo file;
    file.LoadFromFile(path);
    return kind == CBaseMonitor::kEventMonitor ? file.EventMonitor : file.DetailMonitor;
}

namespace {

// The owner of the pending actions of the running test: it goes at the test's end, and the actions with it, so
// that one left pending (a watch that re-arms itself) never runs in a later test of the process.
std::unique_ptr<QObject> g_laterScope;

class CLaterScopeEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { g_laterScope.reset(); }
};

}  // namespace

void Later(int milliseconds, std::function<void()> action)
{
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new CLaterScopeEnd);
        return true;
    }();
    (void)listening;
    if (!g_laterScope) {
        g_laterScope = std::make_unique<QObject>();
    }
    QTimer::singleShot(milliseconds, g_laterScope.get(), std::move(action));
}

}  // namespace apptest

namespace apptest {

int RunModal(QDialog& dialog, std::function<void()> action, bool keyboard)
{
    Later(20, [&dialog, action, keyboard] {
        if (keyboard) {
            dialog.activateWindow();
        }
        const bool ready = uitest::WaitFor([&] {
            return dialog.isVisible() &&
                   (!keyboard || (dialog.isActiveWindow() && QApplication::focusWidget() != nullptr));
        });
        if (!ready) {
            ADD_FAILURE() << "the dialog did not come up" << (keyboard ? " with the keyboard" : "");
            dialog.reject();
            return;
        }
        action();
        if (::testing::Test::HasFatalFailure() && dialog.isVisible()) {
            dialog.reject();  // a failed assertion left the script early: end the dialog, not the test run
        }
    });
    return dialog.exec();
}

SystemTime MakeDate(int year, int month, int day)
{
    SystemTime date;
    date.wYear = static_cast<uint16_t>(year);
    date.wMonth = static_cast<uint16_t>(month);
    date.wDay = static_cast<uint16_t>(day);
    return date;
}

}  // namespace apptest
