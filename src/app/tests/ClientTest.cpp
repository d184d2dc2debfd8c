#include "ClientTest.h"

#include "AppTestSupport.h"
#include "DemoInstallation.h"
#include "app/CenterMonitorController.h"
#include "app/ProcessObjects.h"
#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "local/DatabaseChecker.h"
#include "management/DBStore.h"
#include "management/GlobalAnalyticDBAdapter.h"
#include "player/SyncPlayerPB.h"
#include "tables/client/UserLogWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace apptest {

ServiceStates ReadServiceStates(CZemApp& app)
{
    CClientServices& services = app.GetServices();
    const std::vector<std::string> threads = ThreadNames();
    // The failover check is the one worker of its pool, named after it.
    const bool failover = std::find(threads.begin(), threads.end(), "FailoverManager") != threads.end();
    ServiceStates states = {
        {"metadata storage", services.GetMetaStorage().IsOpened()},
        {"recorded-day index", services.GetMetaStorage().IsDateInfoLoaded()},
        {"stored-overlay search", CSyncPlayerPB::HasSearcherFactory()},
        {"event-log writer", services.GetEventLogWriter().IsStarted()},
        {"failover history check", failover},
        {"analytics-server status", services.GetQelStatusHandler().IsRunning()},
        {"user-log writer", CUserLogWriterEx::GetInstance().IsStarted()},
        {"database checker", CDatabaseChecker::GetInstance().IsRunning()},
        {"analytics database", CGlobalAnalyticDBAdapter::GetInstance().IsOpen()},
    };
    if (CCenterMonitorController* controller = app.GetController()) {
        states.emplace_back("live analytics adapter", controller->IsAnalyticsStarted());
        states.emplace_back("recorder status", controller->GetXunStatusHandler().IsRunning());
    }
    return states;
}

ProcessStateGuard::ProcessStateGuard()
    : m_values(CGlobalLocalInfo::GetInstance().Values()),
      m_program(CPathEnvironments::GetInstance().GetProgramPath())
{
}

ProcessStateGuard::~ProcessStateGuard()
{
    const LocalInfoValues saved = *m_values;
    CGlobalLocalInfo::GetInstance().Update([&saved](LocalInfoValues& v) { v = saved; });
    CPathEnvironments::GetInstance().Init(m_program);
    zemtest::TempDir texts;
    WriteClientTexts(texts.Path());
    CMultiLang::GetInstance().RemoveAll();
    CMultiLang::GetInstance().LoadTextFile(texts.Path(), "ZEM", CMultiLang::kMainTable, CMultiLang::kLanguageEnglish);
}

void ClientTest::SetUp()
{
    m_guard = std::make_unique<ProcessStateGuard>();
    MgmtTest::SetUp();
    BuildProcessWideObjects();
    ASSERT_TRUE(CreateDirectoryRecursive(Dir() + "/Language"));
    WriteClientTexts(Dir() + "/Language");
}

void ClientTest::TearDown()
{
    MgmtTest::TearDown();
    m_guard.reset();
}

void LoadingClientTest::SetUp()
{
    if (CDBStore::GetInstance().IsConnectionOpened(CDBStore::kMainStore)) {
        GTEST_SKIP() << "another start-up ran in this process; run this test on its own";
    }
    ClientTest::SetUp();
}

}  // namespace apptest
