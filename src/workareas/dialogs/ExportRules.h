#pragma once
// The checks and texts of a video export: the time span, the file-name pattern and its preview, the
// self-playing program's password, and the hand-over of a task to the export program.

#include "workareas/dialogs/ExportTaskData.h"

#include <ctime>
#include <string>
#include <vector>

namespace exportrules {

// Output kinds of the export program.
constexpr int kKindAvi = 0;
constexpr int kKindSelfPlaying = 1;
constexpr int kKindMp4 = 3;
constexpr int kMinSpanSeconds = 5;
constexpr int kMinPasswordLength = 9;

// ".avi", ".mp4", else ".exe".
const char* KindExtension(int kind);
// Kinds whose output can carry a password.
bool KindTakesPassword(int kind);

// The seconds of a duration unit: 0 day, 1 hour, 2 minute, 3 second (anything else: second).
int UnitSeconds(int unit);
// The end of a span of `amount` units from `from`; false when it is shorter than five seconds or does not end
// after its start.
bool SpanFromDuration(time_t from, int amount, int unit, time_t& to);
// Whether an end-time span is at least five seconds long.
bool IsValidSpan(time_t from, time_t to);

// At least nine characters from at least three of the classes digit, a-z, A-Z and anything else.
bool IsStrongPassword(const std::string& password);

// The pattern without surrounding white space.
std::string TrimPattern(const std::string& pattern);
// Whether a file name holds one of \ / : * ? " < > |.
bool HasInvalidFileNameChar(const std::string& text);
// "[N]" becomes the camera name without the characters invalid in file names, "[P]" the period
// "YYYYMMDD-hhmmss~YYYYMMDD-hhmmss" of the local times; other bracketed tokens, a stray "]" and an
// unclosed token are copied.
std::string ExpandFileName(time_t from, time_t to, const std::string& cameraName, const std::string& pattern);
// The 14-digit local time "YYYYMMDDhhmmss" of the task.
std::string TaskTimeText(time_t time);

// Where and how a task is handed over.
struct HandOverTarget {
    std::string host = "localhost";
    int port = 8090;
    std::string path = "/export/export.cgi?";
    // The export program; started when no process of this user runs it.
    std::string program;
};

// The export program's path beside the client: "<client folder>/Carvex/Carvex".
std::string DefaultExportProgram();
// Whether a process of this user runs the program at that path (its executable, or the script its
// interpreter was started with).
bool IsProgramRunning(const std::string& program);
// Starts the program when it is not running (a failure is logged) and then waits half a second either way;
// false when it had to be started and could not be.
bool RunExportProgram(const std::string& program);

// The task's document: the XML declaration without encoding, tab indent, CR LF.
std::string TaskXml(const CExportTaskData& task);
// Posts the task and reads the reply; true only for a 2xx status. The task's passwords are never logged.
bool PostTask(const HandOverTarget& target, const CExportTaskData& task, std::string* status = nullptr);

}  // namespace exportrules
