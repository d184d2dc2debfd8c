#pragma once
// The installation's folders, all under the folder of the program file.

#include <mutex>
#include <string>

class CPathEnvironments {
public:
    // The process-wide instance, built on first use from the running program's path (/proc/self/exe).
    static CPathEnvironments& GetInstance();

    // Rebuilds every path from a program's full path (the watchdog and the tests name another program); an
    // empty path names the running program.
    void Init(const std::string& programPath);

    std::string GetBaseFolder() const;           // the program's folder, ending with "/"
    std::string GetProgramPath() const;          // the program's full path
    std::string GetProgramName() const;          // the program's file name without folder and extension
    std::string GetSettingFolder() const;        // "<base>Setting"; the other folders are formed the same way
    std::string GetAudioFolder() const;
    std::string GetLanguageFolder() const;
    std::string GetLogFolder() const;
    std::string GetCapturedImageFolder() const;
    std::string GetSaveEventDataFolder() const;
    std::string GetDumpFolder() const;
    std::string GetAlarmSoundPath() const;       // "<Audio>/alarm.wav"
    std::string GetWatchdogPath() const;         // "<base>watchdog"
    std::string GetScreenOsdPath() const;        // "<Setting>/screen_osd.xml"
    std::string GetScreenVideoPath() const;      // "<Setting>/screen_video.xml"

    // The logged-in user's name, empty until the login sets it.
    std::string GetUserName() const;
    void SetUserName(const std::string& name);
    // The user's settings folder: the Setting folder joined with the user name, without the characters a file
    // name cannot hold (the Setting folder itself while no usable name is set).
    std::string GetPath() const;

private:
    CPathEnvironments();

    mutable std::mutex m_lock;
    std::string m_base;
    std::string m_programPath;
    std::string m_programName;
    std::string m_userName;
};
