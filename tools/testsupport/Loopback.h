#pragma once
// Raw loopback sockets for tests that stand in for a peer themselves.

#include <string>

namespace zemtest {

// A socket listening on 127.0.0.1 on a port the kernel picks (`port` gets it), or -1 (`port` is then 0).
int ListenOnLoopback(int& port, int backlog = 16);

// A socket connected to 127.0.0.1:port from the loopback address `source` ("127.0.0.N": a server tells its peers
// apart by address), or -1; with `timeoutMs` not negative, -1 also when the connection is not made within it.
int ConnectFrom(const std::string& source, int port, int timeoutMs = -1);

}  // namespace zemtest
