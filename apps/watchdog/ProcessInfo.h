#pragma once
// What the watchdog learns of other processes through /proc, and how it ends and reaps them.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

enum class ProcessMatch {
    Gone,     // no such process, or only its exit status is left (zombie)
    Program,  // the process runs the program file
    Other,    // the process runs another program, or belongs to another user
    Ending,   // the process is ending, and a thread of it still holds its files (the program's lock among them)
};

// Whether process `pid` runs the program file at `programPath`. Its executable is compared with the program's
// real path; an executable replaced since the start (" (deleted)") still counts as the program. A process of
// this user whose executable cannot be read (not dumpable) counts as the program: starting a second copy would
// be worse than missing a restart. A process is Ending from the moment it begins to end until its last thread
// has let go of its files: its main thread shows as a zombie (and its executable can no longer be read) while
// the other threads still end, and a copy started then would find the program's lock taken.
ProcessMatch MatchProcess(uint32_t pid, const std::string& programPath);

// What a process's state and flags say of it, out of the fields of its /proc/<pid>/stat after the command name
// (field 3, the state, first) and the count of its threads still listed: Gone or Ending, or nothing while it
// runs (then its executable tells).
std::optional<ProcessMatch> MatchProcessState(const std::string& fields, int taskCount);

// When the process started, in clock ticks since boot (field 22 of /proc/<pid>/stat); -1 when it is gone. A pid
// reused by a new process gets a new start time.
int64_t GetProcessStartTime(uint32_t pid);

// Ends the process at once (SIGKILL, which also ends a stopped process). False when it could not be signalled.
bool KillProcess(uint32_t pid);

// Collects the exit status of every ended child, so none stays a zombie. The count reaped.
int ReapChildren();
