#include "app/CmdLineName.h"

#include <cctype>
#include <cstring>

namespace {

// Name and value at the first "="; the value is empty without one.
void SplitOption(const std::string& text, std::string& name, std::string& value, bool& hasValue)
{
    const size_t equals = text.find('=');
    hasValue = equals != std::string::npos;
    name = hasValue ? text.substr(0, equals) : text;
    value = hasValue ? text.substr(equals + 1) : std::string();
}

// The leading decimal digits as a number; 0 without any.
int LeadingNumber(const std::string& text)
{
    long long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > 1000000000LL) {
            break;
        }
    }
    return static_cast<int>(value);
}

}  // namespace

void CCmdLineName::ParseCommandLine(int argc, char** argv, bool wipePassword)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        const std::string argument = argv[i];
        const bool isOption = !argument.empty() && (argument[0] == '-' || argument[0] == '/');
        const std::string body = isOption ? argument.substr(1) : argument;
        ParseParam(body, isOption, i + 1 == argc);
        if (wipePassword && isOption && body.rfind("password=", 0) == 0) {
            // "-password=" stays, so that the command line still tells that one was given, not what it was or
            // how long.
            char* value = argv[i] + std::strlen("-password=");
            std::memset(value, 0, std::strlen(value));
        }
    }
}

void CCmdLineName::ParseParam(const std::string& argument, bool isOption, bool /*isLast*/)
{
    std::string name;
    std::string value;
    bool hasValue = false;
    SplitOption(argument, name, value, hasValue);
    if (isOption) {
        if (name == "restart") {
            m_restart = 1;
        } else if (name == "loginid") {
            m_loginID = value;
        } else if (name == "password") {
            m_password = value;
        } else if (name == "startup") {
            m_startup = 1;
        } else if (name == "skipupgrade") {
            m_skipUpgrade = 1;
        }
        return;
    }
    if (hasValue) {
        m_watchdogNumber = LeadingNumber(value);
    }
}
