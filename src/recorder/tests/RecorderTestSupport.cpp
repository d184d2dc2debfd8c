#include "RecorderTestSupport.h"

#include "net/HttpServerInfo.h"
#include "net/SecureSock.h"
#include "recorder/XunDataAdapter.h"
#include "tables/RegisterTableEntities.h"
#include "tables/devices/TBLCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace recordertest {

void RegisterTables()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterTableEntities(); });
}

RecorderStore::RecorderStore()
{
    RegisterTables();
}

std::shared_ptr<CTBLXUN> RecorderStore::AddRecorder(int32_t no, const std::string& addr, int webPort, int securePort,
                                                    const std::string& login, const std::string& password)
{
    auto xun = std::make_shared<CTBLXUN>();
    xun->SetNo(no);
    xun->SetNameColumn("recorder " + std::to_string(no));
    xun->SetAddr(addr);
    xun->SetWebPort(webPort);
    xun->SetSecureWebPort(securePort);
    xun->SetLoginID(login);
    xun->SetLoginPassword(password);
    EXPECT_TRUE(m_store.AddEntity(*xun));
    return std::dynamic_pointer_cast<CTBLXUN>(m_store.GetEntity(CTBLXUN::TableName(), no));
}

void RecorderStore::AddCamera(int32_t no, int32_t xunNo, int32_t channel)
{
    CTBLCamera camera;
    camera.SetNo(no);
    camera.SetXunNo(xunNo);
    camera.SetXunChannel(channel);
    EXPECT_TRUE(m_store.AddEntity(camera));
}

std::string UniqueLogin(const std::string& scenario)
{
    static std::atomic<int> counter{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "-" + test->name() : "test";
    for (char& c : name) {
        if (c == '/' || c == ' ' || c == '.') {
            c = '-';
        }
    }
    return scenario + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

std::vector<std::string> WireLines(const std::string& log, const std::string& login, const std::string& event)
{
    std::vector<std::string> lines;
    const std::string prefix = login + " " + event;
    for (const std::string& line : zemtest::LinesWith(log, login + " ")) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> AuthenticatedRequests(const std::string& log, const std::string& login)
{
    std::vector<std::string> lines;
    for (std::string& line : WireLines(log, login, "request")) {
        if (line.find(" auth=none ") == std::string::npos) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

AdapterSettings::AdapterSettings(bool secureSession, int authMode, const std::string& caFile)
{
    CXunDataAdapter::SetUseSecureSession(secureSession);
    CXunDataAdapter::SetAuthMode(authMode);
    CSecureSock::SetCaFile(caFile);
}

AdapterSettings::~AdapterSettings()
{
    CXunDataAdapter::SetUseSecureSession(false);
    CXunDataAdapter::SetAuthMode(CHttpServerInfo::kAuthQuery);
    CSecureSock::SetCaFile("");
}

PrivateRecorder::PrivateRecorder(const zemtest::RecorderService& service)
    : m_service(service), m_port(zemtest::FreeTcpPort())
{
}

bool PrivateRecorder::Start()
{
    if (!m_process.Start({"/usr/bin/python3", m_service.script, "--port", std::to_string(m_port), "--password",
                          m_service.password, "--log", WireLog()},
                         m_dir.Path() + "/fixture.out")) {
        return false;
    }
    return zemtest::WaitForTcpPort(m_port, 20000);
}

MessageRecorder::MessageRecorder(CXunStatusHandler& handler, int streamKind) : m_kind(streamKind)
{
    handler.Subscribe(&MessageRecorder::OnMessage, this, 0);
}

void MessageRecorder::OnMessage(const PublishedMessage& message)
{
    auto* self = static_cast<MessageRecorder*>(message.context);
    HeardMessage heard;
    heard.topic = message.topic;
    heard.key = *reinterpret_cast<const XUN_STATUS_KEY*>(message.first);
    heard.at = std::chrono::steady_clock::now();
    if (message.topic == CXunStatusHandler::kMsgStatusReceived) {
        if (self->m_kind == CXunDataAdapter::kStreamStorage) {
            heard.storage =
                std::make_shared<CXunStorageStatuses>(*reinterpret_cast<const CXunStorageStatuses*>(message.second));
        } else {
            heard.event = std::make_shared<CXunEventStream>(*reinterpret_cast<const CXunEventStream*>(message.second));
        }
        if (message.number != 0) {
            heard.information = std::make_shared<CXunSysteminformation>(
                *reinterpret_cast<const CXunSysteminformation*>(static_cast<uintptr_t>(message.number)));
        }
    } else {
        EXPECT_EQ(message.second, 0u);
        EXPECT_EQ(message.number, 0u);
    }
    std::lock_guard<std::mutex> lock(self->m_lock);
    self->m_messages.push_back(std::move(heard));
}

std::vector<HeardMessage> MessageRecorder::Messages()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
}

std::vector<HeardMessage> MessageRecorder::OfTopic(const std::string& topic)
{
    std::vector<HeardMessage> found;
    for (HeardMessage& message : Messages()) {
        if (message.topic == topic) {
            found.push_back(std::move(message));
        }
    }
    return found;
}

bool MessageRecorder::WaitForCount(const std::string& topic, size_t count, int timeoutMs)
{
    return WaitFor([&] { return OfTopic(topic).size() >= count; }, timeoutMs);
}

}  // namespace recordertest
