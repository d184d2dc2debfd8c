#pragma once
// Clients of the small HTTP command interfaces of the suite's other programs: the common command set
// (CTovarinDataAdapter) and the map program's routes (CTovarinGISDataAdapter). Each operation is one exchange
// on a connection of its own, bounded by the adapter's time-out (3 s) for the connection and for the reply.
//
// Every text value goes into the query percent-encoded, so a value cannot add or split parameters; the action
// text of DoAction is a query fragment of its caller's ("ActionType=SelectCamera&Camera=7") and goes as it
// stands. The operations that carry the operator's login go over plain HTTP only to this computer (a loopback
// address) unless the management client's setting allows the login in URLs without TLS; otherwise nothing is
// sent and the result is 0.

#include <cstdint>
#include <string>

class CTracePoints;

class CTovarinDataAdapter {
public:
    static constexpr int kDefaultTimeoutS = 3;

    CTovarinDataAdapter() = default;
    virtual ~CTovarinDataAdapter() = default;

    int GetTimeout() const { return m_timeoutS; }
    void SetTimeout(int seconds) { m_timeoutS = seconds; }

    // Each returns 1 when the program answered with status 200, else 0 (a failed exchange after a log line).
    // "/event/action.cgi?id=..&password=..&<action>&SystemKey=..": with `reply`, the whole answer (status
    // line, head and body) is kept there on 200.
    virtual int DoAction(const std::string& address, uint16_t port, const std::string& loginId,
                         const std::string& password, const std::string& action, const std::string& systemKey,
                         std::string* reply = nullptr);
    // "/system/upgrade.cgi?WaitSeconds=.."
    virtual int Upgrade(const std::string& address, uint16_t port, int32_t waitSeconds);
    // "/system/database.cgi?table=..&client=..", "/system/frdatabase.cgi?table=..&client=.."
    virtual int CheckDatabase(const std::string& address, uint16_t port, const std::string& tables, int32_t client);
    virtual int CheckFRDatabase(const std::string& address, uint16_t port, const std::string& tables,
                                int32_t client);
    // "/system/restart.cgi?id=..&password=..&client=..&reason=..[&restartloginid=..&restartpassword=..]"
    virtual int RestartApplication(const std::string& address, uint16_t port, const std::string& loginId,
                                   const std::string& password, int32_t client, int32_t reason);
    virtual int RestartApplicationEx(const std::string& address, uint16_t port, const std::string& loginId,
                                     const std::string& password, int32_t client, int32_t reason,
                                     const std::string& restartLoginId, const std::string& restartPassword);
    // "/control/live_cameras.cgi?id=..&password=..&cameras=..&noclear=..",
    // "/control/playback_cameras.cgi?id=..&password=..&cameras=.."
    virtual int LiveCameras(const std::string& address, uint16_t port, const std::string& loginId,
                            const std::string& password, const std::string& cameras, int32_t noClear);
    virtual int PlaybackCameras(const std::string& address, uint16_t port, const std::string& loginId,
                                const std::string& password, const std::string& cameras);

protected:
    // One GET of the target; the status, or -1 when the exchange failed (logged under the function's name;
    // `withPeriod` picks the form of the line). `carriesLogin`: refused (0) toward another computer over plain
    // HTTP unless allowed.
    int Exchange(const char* function, const std::string& address, uint16_t port, const std::string& target,
                 bool withPeriod, bool carriesLogin, std::string* reply);

    int m_timeoutS = kDefaultTimeoutS;
};

class CTovarinGISDataAdapter : public CTovarinDataAdapter {
public:
    // POST of the trace points (their XML, percent-encoded as a whole) to "/map/showroutepath.cgi?show=1" or
    // "/map/addroutepath.cgi?routepathid=..": the RoutePathID of the answer (0 when it names none), -1 when no
    // connection was made, -2 when the status is not 200, -3 when the answer is not XML.
    int ShowRoutePath(const std::string& address, uint16_t port, const CTracePoints& points);
    int AddRoutePath(const std::string& address, uint16_t port, const CTracePoints& points, uint32_t routePathId);

private:
    int PostRoute(const char* function, const std::string& address, uint16_t port, const std::string& target,
                  const CTracePoints& points);
};

// The route path id of the map program's answer body: its RoutePathID (0 when it names none). False when the
// body is not XML.
bool ReadRoutePathID(const std::string& body, int32_t& routePathId);

// Whether the address names this computer: "localhost" (any case), 127.0.0.0/8 or ::1.
bool IsLoopbackAddress(const std::string& address);
