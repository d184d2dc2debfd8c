#pragma once
// The project's recorder fixture (tools/recorder/recorder_fixture.py) on a loopback port, started by a benchmark
// and ended with it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/DataStore.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/servers/TBLXUN.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class BenchRecorderFixture {
public:
    // Starts the fixture with its extra arguments (picture size, key-frame gap) and waits until it answers a
    // preview: it makes its pictures after it starts, and that is not a seek's time. False when it did not.
    bool Start(const std::string& script, int port, const std::string& password, const std::string& log,
               const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"/usr/bin/python3", script, "--port", std::to_string(port), "--password",
                                         password, "--log", log};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return false;
        }
        for (int i = 0; i < 300; ++i) {
            if (Accepts(port)) {
                return PicturesReady(port, password);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~BenchRecorderFixture()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }
    static bool Accepts(int port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        return up;
    }
    // One preview answered within a minute.
    static bool PicturesReady(int port, const std::string& password)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        timeval wait{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        const std::string request = "GET /playback/playback.cgi?id=warmup&password=" + password +
                                    "&use=record&method=preview&type=255&channel=1&start_date=20240131&"
                                    "start_time=000100 "
                                    "HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        char byte = 0;
        const bool ready =
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
            recv(fd, &byte, 1, 0) == 1;
        close(fd);
        return ready;
    }

    pid_t m_pid = 0;
};

// The fixture's rows in a store: recorder 1, and per channel i (from 0) camera 10 + i on its channel i + 1 with
// analytics device 100 + i.
inline void AddRecorderFixtureRows(CDataStore& store, int port, const std::string& password, int channels)
{
    CTBLXUN xun;
    xun.SetNo(1);
    xun.SetNameColumn("recorder");
    xun.SetAddr("127.0.0.1");
    xun.SetWebPort(port);
    xun.SetStreamingType("HTTP");
    xun.SetLoginID("bench");
    xun.SetLoginPassword(password);
    store.AddEntity(xun);
    for (int i = 0; i < channels; ++i) {
        CTBLCamera camera;
        camera.SetNo(10 + i);
        camera.SetNameColumn("camera " + std::to_string(i + 1));
        camera.SetXunNo(1);
        camera.SetXunChannel(i + 1);
        store.AddEntity(camera);
        CTBLQelDevice device;
        device.SetQelDeviceID(100 + i);
        device.SetDeviceID(10 + i);
        store.AddEntity(device);
    }
}
