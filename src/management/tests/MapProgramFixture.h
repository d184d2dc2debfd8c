#pragma once
// The map program's stand-in (tools/suiteprogram/fake_suite_program.py), installed as "<dir>/gis/gis" and started
// as the client starts the map program: by an executer named "GIS" that hands it the login enciphered with the
// client's own installation key. What it saw is in its log "<dir>/map.jsonl" (JSON lines). The test target names
// the script as ZEM_MAP_PROGRAM.

#include "ScopedEnv.h"
#include "core/FileUtil.h"
#include "core/StringCipher.h"
#include "management/TovarinAppExecuter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace mgmttest {

class MapProgram {
public:
    // `routeDelaySeconds`: how long it takes to answer a route request (none: at once).
    explicit MapProgram(const std::string& dir, std::optional<double> routeDelaySeconds = std::nullopt)
        : m_folder(dir + "/gis"), m_log(dir + "/map.jsonl"), m_key("FAKE_SUITE_KEY_HEX", KeyHex()),
          m_logEnv("FAKE_SUITE_LOG", m_log)
    {
        if (routeDelaySeconds) {
            m_routeDelay.emplace("FAKE_SUITE_ROUTE_DELAY", std::to_string(*routeDelaySeconds));
        }
        CreateDirectoryRecursive(m_folder);
        std::string script;
        ReadFileData(ZEM_MAP_PROGRAM, script);
        const std::string program = m_folder + "/gis";
        WriteDataToFile(program, script.data(), script.size());
        chmod(program.c_str(), 0755);
        m_executer = std::make_shared<CTovarinAppExecuter>();
        m_executer->SetName("GIS");
        m_executer->SetExecutablePath(program);
        m_executer->SetStartWaitSeconds(60);
    }
    ~MapProgram()
    {
        if (m_executer->IsRunning()) {
            m_executer->Stop();
        }
    }
    MapProgram(const MapProgram&) = delete;
    MapProgram& operator=(const MapProgram&) = delete;

    static std::string KeyHex()
    {
        // The client's own installation key, which the stand-in deciphers its arguments with.
        StringCipherKey key{};
        GetStringCipherKey(key);
        std::string hex;
        char digits[3];
        for (uint8_t byte : key) {
            std::snprintf(digits, sizeof digits, "%02X", byte);
            hex += digits;
        }
        return hex;
    }
    // Started and announced.
    bool Start()
    {
        m_executer->Start(1);
        return m_executer->IsRunning();
    }
    const std::shared_ptr<CTovarinAppExecuter>& Executer() const { return m_executer; }
    // The "port" of its start record.
    uint16_t Port() const
    {
        const std::string log = ReadLog();
        const size_t at = log.find("\"port\": ");
        return at == std::string::npos ? 0 : static_cast<uint16_t>(std::atoi(log.c_str() + at + 8));
    }
    std::string ReadLog() const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string m_folder;
    std::string m_log;
    zemtest::ScopedEnv m_key;
    zemtest::ScopedEnv m_logEnv;
    std::optional<zemtest::ScopedEnv> m_routeDelay;
    std::shared_ptr<CTovarinAppExecuter> m_executer;
};

}  // namespace mgmttest
