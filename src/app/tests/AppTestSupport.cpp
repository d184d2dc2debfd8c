#include "AppTestSupport.h"

#include "core/MultiLang.h"
#include "local/GlobalLocalInfo.h"
#include "ui/windows/WMManager.h"

#include "QtTestEnvironment.h"
#include "TestServices.h"

#include <gtest/gtest.h>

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

qint64 RunQueueWaitNs(int threadId)
{
    std::ifstream file(threadId == 0 ? std::string("/proc/thread-self/schedstat")
                                     : "/proc/self/task/" + std::to_string(threadId) + "/schedstat");
    long long running = 0, waiting = 0;
    return file >> running >> waiting ? waiting : 0;
}

int CurrentThreadId()
{
    return static_cast<int>(gettid());
}

CHeartbeat::CHeartbeat()
{
    m_clock.start();
    m_lastWaiting = RunQueueWaitNs();
    m_timer = startTimer(10, Qt::PreciseTimer);
}

CHeartbeat::~CHeartbeat()
{
    killTimer(m_timer);
}

void CHeartbeat::timerEvent(QTimerEvent*)
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 waiting = RunQueueWaitNs();
    const qint64 stall = (now - m_lastBeat) - (waiting - m_lastWaiting);
    if (stall > m_longest) {
        m_longest = stall;
        m_longestEnd = now / 1000000;
    }
    m_lastBeat = now;
    m_lastWaiting = waiting;
}

void Later(int milliseconds, std::function<void()> action)
{
    QTimer::singleShot(milliseconds, qApp, std::move(action));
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
