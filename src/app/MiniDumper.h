#pragma once
// The crash handler: when the program faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) it writes a stack report
// of the faulting thread into the dump folder and lets the process end by the signal, so that whoever waits for it
// (the watchdog) sees a crash. An exception that nothing caught ends in std::terminate, and that in an abort: the
// handler notes the exception's type and text first, and the abort's report gives them. The report is a text file
// "<program>-<kind>YYYYMMDD-HHMMSS.dmp" (an empty kind for the client's own crashes), readable by the user only: the
// signal, the faulting address, and one line per frame with the function's name as the symbol table gives it.
// Writing it uses only what a signal handler may call.
//
// Only the first dumper constructed installs the handler; while it lives it is the one that writes. The handler
// runs on an alternate stack (installed for the constructing thread), so that a stack overflow of that thread is
// still reported.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

class CMiniDumper {
public:
    static constexpr size_t kPathSize = 4096;
    static constexpr int kMaxFrames = 64;
    // Kinds of dump (the client's own are kind 0).
    static constexpr int kKindNone = 0;
    static constexpr int kKindCrash = 1;
    static constexpr int kKindHang = 2;

    // Reads the program's path; the dump folder starts as the program's folder. The first dumper installs the
    // handler.
    CMiniDumper();
    // The installed dumper uninstalls itself: a fault afterwards writes nothing and ends the process as the
    // system would.
    virtual ~CMiniDumper();
    CMiniDumper(const CMiniDumper&) = delete;
    CMiniDumper& operator=(const CMiniDumper&) = delete;

    // The folder the reports go to; "" writes none. At a fault a link in the folder's place, or a folder of
    // another user, takes no report either.
    void SetDumpFolder(const std::string& folder);
    std::string GetDumpFolder() const { return m_dumpFolder; }
    void SetKind(int kind) { m_kind = kind; }
    // "Crash", "Hang", or "" for any other kind.
    const char* GetKindText() const;
    // Whether this dumper is the one the handler writes through.
    bool IsInstalled() const;
    // The dump file name of a moment (local calendar fields) into `out`; false when it does not fit.
    bool MakeDumpFileName(int year, int month, int day, int hour, int minute, int second, char* out,
                          size_t size) const;

    // Writes the report of a signal (the handler's work; async-signal-safe). The path written is left in
    // `path` (may be null). False when no file could be written.
    bool WriteDump(int signal, const siginfo_t* info, void* context, char* path, size_t pathSize);

private:
    static void TopLevelFilter(int signal, siginfo_t* info, void* context);
    [[noreturn]] static void OnTerminate();
    void Install();
    void Uninstall();

    std::string m_dumpFolder;
    char m_folder[kPathSize] = {};      // m_dumpFolder for the handler
    char m_moduleName[256] = {};        // the program's file name
    char m_modulePath[kPathSize] = {};  // the program's full path
    int m_kind = kKindNone;
    long m_utcOffsetSeconds = 0;        // of local time, read when installed
};
