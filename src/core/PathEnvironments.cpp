#include "core/PathEnvironments.h"

#include "core/FileUtil.h"
#include "core/TextUtil.h"

CPathEnvironments& CPathEnvironments::GetInstance()
{
    static CPathEnvironments instance;
    return instance;
}

CPathEnvironments::CPathEnvironments()
{
    Init("");
}

void CPathEnvironments::Init(const std::string& path)
{
    const std::string programPath = path.empty() ? ReadLinkTarget("/proc/self/exe") : path;
    std::string name = GetFileNameOfPath(programPath);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    std::lock_guard guard(m_lock);
    m_programPath = programPath;
    m_base = GetFolderOfPath(programPath);
    m_programName = name;
}

std::string CPathEnvironments::GetBaseFolder() const
{
    std::lock_guard guard(m_lock);
    return m_base;
}

std::string CPathEnvironments::GetProgramPath() const
{
    std::lock_guard guard(m_lock);
    return m_programPath;
}

std::string CPathEnvironments::GetProgramName() const
{
    std::lock_guard guard(m_lock);
    return m_programName;
}

std::string CPathEnvironments::GetSettingFolder() const
{
    return GetBaseFolder() + "Setting";
}

std::string CPathEnvironments::GetAudioFolder() const
{
    return GetBaseFolder() + "Audio";
}

std::string CPathEnvironments::GetLanguageFolder() const
{
    return GetBaseFolder() + "Language";
}

std::string CPathEnvironments::GetLogFolder() const
{
    return GetBaseFolder() + "Log";
}

std::string CPathEnvironments::GetCapturedImageFolder() const
{
    return GetBaseFolder() + "CapturedImage";
}

std::string CPathEnvironments::GetSaveEventDataFolder() const
{
    return GetBaseFolder() + "SaveEventData";
}

std::string CPathEnvironments::GetDumpFolder() const
{
    return GetBaseFolder() + "Dump";
}

std::string CPathEnvironments::GetAlarmSoundPath() const
{
    return AppendPath(GetAudioFolder(), "alarm.wav");
}

std::string CPathEnvironments::GetWatchdogPath() const
{
    return GetBaseFolder() + "watchdog";
}

std::string CPathEnvironments::GetScreenOsdPath() const
{
    return AppendPath(GetSettingFolder(), "screen_osd.xml");
}

std::string CPathEnvironments::GetScreenVideoPath() const
{
    return AppendPath(GetSettingFolder(), "screen_video.xml");
}

std::string CPathEnvironments::GetUserName() const
{
    std::lock_guard guard(m_lock);
    return m_userName;
}

void CPathEnvironments::SetUserName(const std::string& name)
{
    std::lock_guard guard(m_lock);
    m_userName = name;
}

std::string CPathEnvironments::GetPath() const
{
    // The login id comes from outside: it names one folder below Setting and nothing else.
    std::string folder = RemoveInvalidFileNameChars(GetUserName());
    if (folder.empty() || folder == "." || folder == "..") {
        return GetSettingFolder();
    }
    return AppendPath(GetSettingFolder(), folder);
}
