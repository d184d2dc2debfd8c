#pragma once
// The front the rest of the client reaches analytics servers through: given a configuration source and a server
// number (TBL_Qel key QelID) it reads the server's row, has the service for the row's Type made, calls one
// operation and logs the outcome. A new service is made for every call, so nothing is shared between threads.

#include "analytics/servers/QelService.h"

#include <cstdint>
#include <string>
#include <vector>

class CMyHttp;

class CQelDataInterface {
public:
    // Resets line-crossing counts of a channel. Errors: 20001 no server row, 20002 no service for its Type,
    // else the service's.
    static bool SetLineCrossReset(IQelConfigSource& store, int32_t qelID, int32_t channel,
                                  const std::vector<int32_t>& lineNumbers, int32_t* error);
    // Start the system-status or analysis-status exchange on the caller's connection.
    static bool RequestSystemStatus(IQelConfigSource& store, int32_t qelID, uint32_t interval, bool polling,
                                    bool withChannels, CMyHttp& connection);
    static bool RequestAnalysisStatus(IQelConfigSource& store, int32_t qelID, uint32_t interval, bool polling,
                                      bool withChannels, CMyHttp& connection);
    // The service's result unchanged (1, 0 or -1); 0 when the server or its service is missing.
    static int ReceiveStatus(IQelConfigSource& store, int32_t qelID, int timeoutS, CMyHttp& connection,
                             std::string& buffer, const sock::StopTest& stop);
    // Pauses the server's events of a channel for `timeout`.
    static bool PauseEvent(IQelConfigSource& store, int32_t qelID, int32_t channel, int32_t timeout, int32_t* error);
};
