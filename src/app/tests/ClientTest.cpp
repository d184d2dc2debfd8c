#include "ClientTest.h"

#include "AppTestSupport.h"
#include "app/ProcessObjects.h"
#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "management/DBStore.h"

#include <gtest/gtest.h>

namespace apptest {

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
