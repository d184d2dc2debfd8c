#include "app/MiniDumper.h"

#include "core/FileUtil.h"
#include "core/PathEnvironments.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kAltStackSize = 256 * 1024;

std::atomic<CMiniDumper*> g_installed{nullptr};
std::atomic<int> g_writing{0};
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
// Why std::terminate was called, noted by its handler (once: the first thread) for the report of the abort it
// ends in; read only once it is whole.
char g_terminateNote[1024];
std::atomic<bool> g_terminateClaimed{false};
std::atomic<bool> g_terminateNoted{false};
alignas(16) char g_altStack[kAltStackSize];

// A line being built in a fixed buffer: nothing here allocates or takes a lock.
class LineWriter {
public:
    explicit LineWriter(int fd) : m_fd(fd) {}
    ~LineWriter() { Flush(); }
    LineWriter& Text(const char* text)
    {
        while (text != nullptr && *text != '\0') {
            Put(*text++);
        }
        return *this;
    }
    LineWriter& Decimal(long long value)
    {
        char digits[24];
        int n = 0;
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0 && n < 23);
        if (value < 0) {
            Put('-');
        }
        while (n > 0) {
            Put(digits[--n]);
        }
        return *this;
    }
    LineWriter& Hex(unsigned long long value, int width)
    {
        char digits[17];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0 && n < 16);
        Text("0x");
        for (int pad = n; pad < width; ++pad) {
            Put('0');
        }
        while (n > 0) {
            Put(digits[--n]);
        }
        return *this;
    }
    void Flush()
    {
        size_t done = 0;
        while (done < m_used) {
            const ssize_t n = write(m_fd, m_buffer + done, m_used - done);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            done += static_cast<size_t>(n);
        }
        m_used = 0;
    }

private:
    void Put(char c)
    {
        if (m_used == sizeof m_buffer) {
            Flush();
        }
        m_buffer[m_used++] = c;
    }

    int m_fd;
    char m_buffer[1024];
    size_t m_used = 0;
};

// Copies text into a fixed buffer at `pos`; false when it does not fit with its terminating zero.
bool Append(char* out, size_t size, size_t& pos, const char* text)
{
    while (*text != '\0') {
        if (pos + 1 >= size) {
            return false;
        }
        out[pos++] = *text++;
    }
    out[pos] = '\0';
    return true;
}

bool AppendNumber(char* out, size_t size, size_t& pos, int value, int width, char pad)
{
    char digits[12];
    int n = 0;
    unsigned magnitude = value < 0 ? 0 : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && n < 11);
    char text[24];
    int k = 0;
    for (int p = n; p < width && k < 12; ++p) {
        text[k++] = pad;
    }
    while (n > 0) {
        text[k++] = digits[--n];
    }
    text[k] = '\0';
    return Append(out, size, pos, text);
}

// The calendar date of a day count since 1970-01-01 (H. Hinnant's civil-from-days).
void CivilFromDays(long long days, int& year, int& month, int& day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void CopyText(char* out, size_t size, const std::string& text)
{
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

CMiniDumper::CMiniDumper()
{
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    CopyText(m_modulePath, sizeof m_modulePath, program);
    CopyText(m_moduleName, sizeof m_moduleName, GetFileNameOfPath(program));
    std::string folder = CPathEnvironments::GetInstance().GetBaseFolder();
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    SetDumpFolder(folder);
    CMiniDumper* none = nullptr;
    if (g_installed.compare_exchange_strong(none, this)) {
        Install();
    }
}

CMiniDumper::~CMiniDumper()
{
    CMiniDumper* self = this;
    if (g_installed.compare_exchange_strong(self, nullptr)) {
        Uninstall();
    }
}

void CMiniDumper::SetDumpFolder(const std::string& folder)
{
    m_dumpFolder = folder;
    CopyText(m_folder, sizeof m_folder, folder);
}

const char* CMiniDumper::GetKindText() const
{
    return m_kind == kKindCrash ? "Crash" : m_kind == kKindHang ? "Hang" : "";
}

bool CMiniDumper::IsInstalled() const
{
    return g_installed.load() == this;
}

bool CMiniDumper::MakeDumpFileName(int year, int month, int day, int hour, int minute, int second, char* out,
                                   size_t size) const
{
    size_t pos = 0;
    if (size == 0) {
        return false;
    }
    out[0] = '\0';
    return Append(out, size, pos, m_moduleName) && Append(out, size, pos, "-") &&
           Append(out, size, pos, GetKindText()) && AppendNumber(out, size, pos, year, 4, ' ') &&
           AppendNumber(out, size, pos, month, 2, '0') && AppendNumber(out, size, pos, day, 2, '0') &&
           Append(out, size, pos, "-") && AppendNumber(out, size, pos, hour, 2, '0') &&
           AppendNumber(out, size, pos, minute, 2, '0') && AppendNumber(out, size, pos, second, 2, '0') &&
           Append(out, size, pos, ".dmp");
}

bool CMiniDumper::WriteDump(int signal, const siginfo_t* info, void* context, char* path, size_t pathSize)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + m_utcOffsetSeconds;
    long long days = local / 86400;
    long long seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    const int hour = static_cast<int>(seconds / 3600);
    const int minute = static_cast<int>(seconds / 60 % 60);
    const int second = static_cast<int>(seconds % 60);

    // No folder: no report. The folder is made one level deep, as the program's own folder exists; a link in
    // its place or a folder of another user takes no report (it would land elsewhere, or where others read it).
    if (m_folder[0] == '\0' || (mkdir(m_folder, 0700) != 0 && errno != EEXIST)) {
        return false;
    }
    const int folderFd = open(m_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        return false;
    }
    struct stat folderInfo {};
    char file[kPathSize];
    size_t pos = 0;
    char name[512];
    if (fstat(folderFd, &folderInfo) != 0 || folderInfo.st_uid != geteuid() ||
        !MakeDumpFileName(year, month, day, hour, minute, second, name, sizeof name) ||
        !Append(file, sizeof file, pos, m_folder) || !Append(file, sizeof file, pos, "/") ||
        !Append(file, sizeof file, pos, name)) {
        close(folderFd);
        return false;
    }
    const int fd = openat(folderFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    close(folderFd);
    if (fd < 0) {
        return false;
    }
    if (path != nullptr && pathSize > 0) {
        size_t copied = 0;
        Append(path, pathSize, copied, file);
    }
    {
        LineWriter out(fd);
        out.Text("Crash report of ").Text(m_modulePath).Text("\n");
        out.Text("Process ").Decimal(getpid()).Text(", thread ").Decimal(syscall(SYS_gettid)).Text("\n");
        out.Text("Signal ").Decimal(signal).Text(" (").Text(SignalName(signal)).Text(")");
        if (info != nullptr) {
            out.Text(", code ").Decimal(info->si_code);
            if (info->si_code <= 0) {
                out.Text(", sent by process ").Decimal(info->si_pid);
            } else {
                out.Text(", address ").Hex(reinterpret_cast<uintptr_t>(info->si_addr), 16);
            }
        }
        out.Text("\n");
        if (signal == SIGABRT && g_terminateNoted.load(std::memory_order_acquire)) {
            out.Text(g_terminateNote).Text("\n");
        }
        char stamp[32];
        size_t at = 0;
        AppendNumber(stamp, sizeof stamp, at, year, 4, '0');
        Append(stamp, sizeof stamp, at, "-");
        AppendNumber(stamp, sizeof stamp, at, month, 2, '0');
        Append(stamp, sizeof stamp, at, "-");
        AppendNumber(stamp, sizeof stamp, at, day, 2, '0');
        Append(stamp, sizeof stamp, at, " ");
        AppendNumber(stamp, sizeof stamp, at, hour, 2, '0');
        Append(stamp, sizeof stamp, at, ":");
        AppendNumber(stamp, sizeof stamp, at, minute, 2, '0');
        Append(stamp, sizeof stamp, at, ":");
        AppendNumber(stamp, sizeof stamp, at, second, 2, '0');
        out.Text("Time ").Text(stamp).Text("\n");
        out.Text("Stack of the faulting thread:\n");

        unw_cursor_t cursor;
        unw_context_t own;
        bool started = false;
        if (context != nullptr) {
            // On this architecture the unwinder's context is the signal's machine context.
            started = unw_init_local2(&cursor, static_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME) == 0;
        }
        if (!started && unw_getcontext(&own) == 0) {
            started = unw_init_local(&cursor, &own) == 0;
        }
        for (int frame = 0; started && frame < kMaxFrames; ++frame) {
            unw_word_t ip = 0;
            unw_get_reg(&cursor, UNW_REG_IP, &ip);
            char symbol[512];
            unw_word_t offset = 0;
            out.Text("#").Decimal(frame).Text(" ").Hex(ip, 16).Text(" ");
            if (unw_get_proc_name(&cursor, symbol, sizeof symbol, &offset) == 0) {
                out.Text(symbol).Text("+").Hex(offset, 0);
            } else {
                out.Text("??");
            }
            out.Text("\n");
            if (unw_step(&cursor) <= 0) {
                break;
            }
        }
        out.Text("End of report\n");
    }
    fsync(fd);
    close(fd);
    return true;
}

void CMiniDumper::TopLevelFilter(int signal, siginfo_t* info, void* context)
{
    // One report: a second thread faulting meanwhile waits for the first to end the process.
    if (g_writing.exchange(1) != 0) {
        for (;;) {
            pause();
        }
    }
    if (CMiniDumper* dumper = g_installed.load()) {
        dumper->WriteDump(signal, info, context, nullptr, 0);
    }
    // The system's own ending: a fault happens again on return, a sent or raised signal is delivered once the
    // handler returns. Either way the process ends by the signal.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void CMiniDumper::OnTerminate()
{
    // Not a signal handler: naming the exception may allocate. Only the first call notes (a second thread may
    // terminate meanwhile).
    if (!g_terminateClaimed.exchange(true)) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        if (type == nullptr) {
            std::snprintf(g_terminateNote, sizeof g_terminateNote, "std::terminate called without an exception");
        } else {
            int status = -1;
            char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            const char* what = nullptr;
            try {
                throw;
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::snprintf(g_terminateNote, sizeof g_terminateNote, "Uncaught exception of type %s%s%s",
                          status == 0 && name != nullptr ? name : type->name(), what != nullptr ? ": " : "",
                          what != nullptr ? what : "");
            std::free(name);
        }
        g_terminateNoted.store(true, std::memory_order_release);
    }
    // The library's own handler says the same on the standard error, then aborts.
    if (g_previousTerminate != nullptr) {
        g_previousTerminate();
    }
    std::abort();
}

void CMiniDumper::Install()
{
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        m_utcOffsetSeconds = local.tm_gmtoff;
    }
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    sigaltstack(&stack, nullptr);
    // Prime the unwinder outside any handler: its first use may load and set up what a handler must not.
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) == 0 && unw_init_local(&cursor, &context) == 0) {
        char symbol[64];
        unw_word_t offset = 0;
        unw_get_proc_name(&cursor, symbol, sizeof symbol, &offset);
        unw_step(&cursor);
    }
    for (size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &CMiniDumper::TopLevelFilter;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, &g_previous[i]);
    }
    g_previousTerminate = std::set_terminate(&CMiniDumper::OnTerminate);
}

void CMiniDumper::Uninstall()
{
    std::set_terminate(g_previousTerminate);
    for (size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
}
