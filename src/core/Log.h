#pragma once
// Call-site log helpers. Every file of the program includes this header, so it stays light.
//
// usage: WriteLogLevel(ZEM_LOG_SITE("CXmlCfg::ToCfg"), 1, "ERROR - Not found tag name from xml.\r\n");

#include <cstdint>

class CGenericLogger;

// Built on the stack at every log call; owns nothing.
struct LogSite {
    const char* file;        // source file
    const char* function;    // "Class::Method"
    int32_t line;
    CGenericLogger* logger = nullptr;  // none: the default logger
    const char* peer = nullptr;        // who caused the line (an address): its lines are counted apart

    // The record's logger, else the default logger; none after the default logger was destroyed at exit.
    CGenericLogger* GetLogger() const;
};

// The process-wide logger writing "<program folder>/Log/<program file name>.log", created on first use
// (safe from any thread). None once it has been destroyed at process exit.
CGenericLogger* GetDefaultLogger();

// One message at the chosen logger's default level (3 for a new logger). Nothing without a logger.
void WriteLog(const LogSite& site, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One message at an explicit level: 1 = error, 2 = some information lines.
void WriteLogLevel(const LogSite& site, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define ZEM_LOG_SITE(function) LogSite{__FILE__, function, __LINE__, nullptr}
// A line a peer caused: a flood from one peer holds back that peer's lines, not the others'.
#define ZEM_PEER_LOG_SITE(function, peer) LogSite{__FILE__, function, __LINE__, nullptr, peer}
