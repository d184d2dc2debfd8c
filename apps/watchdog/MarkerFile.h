#pragma once
// Marker files "safe_<pid>" that watched programs leave in the watchdog's folder while they run. Lines:
// 1 the program file to restart, 2 extra arguments for the restart, 3 the hang-check flag (a number > 0).

#include <string>
#include <sys/stat.h>
#include <string_view>
#include <vector>

// The argument every restarted program gets first.
inline constexpr const char* kRestartArgument = "ByWatchdog=1";

// Splits file contents into lines as a text-mode line reader with a buffer of 8191 characters would: CR LF reads
// as LF, a longer line comes as several lines, one trailing LF is removed, text after a zero byte is dropped.
std::vector<std::string> SplitTextLines(std::string_view data);

// All lines of a file (SplitTextLines); false when it cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);

// Splits an argument line at blanks and tabs; double quotes group blanks into one argument and are removed.
std::vector<std::string> SplitArguments(std::string_view line);

struct MarkerContent {
    // Refused: no marker the watchdog may trust (a link, a FIFO or another kind of file, a file of another
    // user, one that the group or others may change, or one larger than a marker can be).
    enum class Result { Refused = -2, Unreadable = -1, Unusable = 0, Read = 1 };
    Result result = Result::Unusable;
    bool empty = false;                  // Unusable because there is no line 1 (else the program file is missing)
    std::string program;                 // line 1
    std::vector<std::string> arguments;  // "ByWatchdog=1", then the arguments of line 2
    bool hangCheck = false;              // line 3 greater than 0
};
// The marker is opened once, without following a link and without waiting on a FIFO; what is checked (a
// regular file of this user that neither group nor others may change) and what is read are that one file.
MarkerContent ReadMarkerFile(const std::string& path);

// Whether a marker's status (from its open descriptor) is that of a file the watchdog may trust.
bool IsTrustedMarker(const struct stat& info);

// Whether markers may be taken from the folder: one that others may write is refused unless its sticky bit
// keeps them from replacing this user's files. `why` says what is wrong.
bool IsTrustedMarkerFolder(const std::string& folder, std::string& why);

// For tests: called with the marker's path just before it is opened, to widen the moment between the
// folder's listing and the open.
using MarkerOpenHook = void (*)(const std::string& path);
void SetMarkerOpenHook(MarkerOpenHook hook);

// The regular files of the folder whose names begin with the prefix (no subfolders), full paths in name order.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& namePrefix);

// The process id of a marker's file name: its second non-empty "_" piece as a decimal number; 0 when the name has
// fewer than two pieces or the piece is no whole number from 1 to INT32_MAX.
unsigned long MarkerProcessId(const std::string& fileName, bool* twoPieces);
