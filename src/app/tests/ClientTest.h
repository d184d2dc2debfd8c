#pragma once
// The base of the client's tests that run a start-up in this process.

#include "local/GlobalLocalInfo.h"
#include "management/tests/MgmtTestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CZemApp;

namespace apptest {

// Each service a run keeps going, by name, with whether it runs, read from the service itself: the client
// services, the user-log writer, the database checker, the analytics database, and once the controller exists
// its live analytics and recorder status watch.
using ServiceStates = std::vector<std::pair<std::string, bool>>;
ServiceStates ReadServiceStates(CZemApp& app);

// What a start-up changes for the whole process (the local settings, the language texts, the program's paths),
// put back as the folder's other tests expect it when the object goes.
class ProcessStateGuard {
public:
    ProcessStateGuard();
    ~ProcessStateGuard();
    ProcessStateGuard(const ProcessStateGuard&) = delete;
    ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

private:
    std::shared_ptr<const LocalInfoValues> m_values;
    std::string m_program;
};

// A test of the client against the management-server fixture: the management tests' folder and settings, the
// program's process-wide objects, the tests' language file in the folder's Language, and the process's state
// put back afterwards.
class ClientTest : public mgmttest::MgmtTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<ProcessStateGuard> m_guard;
};

// A test whose start-up loads the configuration: the store it opens is the process's, opened once for the run, so
// such a test needs a process of its own (ctest runs each suite so) and is skipped after another one.
class LoadingClientTest : public ClientTest {
protected:
    void SetUp() override;
};

}  // namespace apptest
