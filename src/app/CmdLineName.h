#pragma once
// The client's command line: a login for an unattended start ("-loginid=", "-password="), the marks of a
// restart by the program itself ("-restart") or by the watchdog (a bare "name=number", "ByWatchdog=1"), and
// "-skipupgrade". An option is written with a leading "-" or "/"; names are compared case-sensitively and whole.
// A value is everything after the first "=", so a password may itself hold "=".

#include <string>

class CCmdLineName {
public:
    CCmdLineName() = default;

    // Parses every argument after the program's name, in order. With `wipePassword`, the characters of a
    // password argument are overwritten in place, so that the process's command line no longer shows it.
    void ParseCommandLine(int argc, char** argv, bool wipePassword);
    // One argument, as the framework hands it: `isOption` when it began with "-" or "/" (already removed).
    void ParseParam(const std::string& argument, bool isOption, bool isLast);

    bool IsByWatchdog() const { return m_watchdogNumber != 0; }
    int GetWatchdogNumber() const { return m_watchdogNumber; }
    bool IsRestart() const { return m_restart != 0; }
    bool IsStartup() const { return m_startup != 0; }
    const std::string& GetLoginID() const { return m_loginID; }
    const std::string& GetPassword() const { return m_password; }
    bool IsSkipUpgrade() const { return m_skipUpgrade != 0; }

private:
    int m_watchdogNumber = 0;
    int m_restart = 0;
    int m_startup = 0;
    std::string m_loginID;
    std::string m_password;
    int m_skipUpgrade = 0;
};
