// The command line: options, values, the watchdog's bare argument, and the password wiped from the process's
// command line.

#include "app/CmdLineName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CCmdLineName Parse(std::vector<std::string> arguments)
{
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    arguments.insert(arguments.begin(), "zem");
    for (const std::string& argument : arguments) {
        storage.emplace_back(argument.begin(), argument.end());
        storage.back().push_back('\0');
    }
    for (auto& chars : storage) {
        argv.push_back(chars.data());
    }
    CCmdLineName line;
    line.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), false);
    return line;
}

}  // namespace

TEST(CmdLineName, OptionsAndBareArguments)
{
    struct Case {
        std::vector<std::string> arguments;
        bool restart;
        std::string loginID;
        std::string password;
        bool skipUpgrade;
        int watchdog;
    };
    const Case cases[] = {
        {{}, false, "", "", false, 0},
        {{"-restart"}, true, "", "", false, 0},
        // Only the name before "=" is compared.
        {{"-restart=yes"}, true, "", "", false, 0},
        {{"/restart"}, true, "", "", false, 0},
        // Names are case-sensitive.
        {{"-LoginID=x", "-Restart"}, false, "", "", false, 0},
        {{"-loginid"}, false, "", "", false, 0},
        {{"-loginid=op", "-password=secret"}, false, "op", "secret", false, 0},
        // The value is all after the first "=": a password may hold "=".
        {{"-password=a=b"}, false, "", "a=b", false, 0},
        {{"-loginid=a", "-loginid=b"}, false, "b", "", false, 0},
        {{"-skipupgrade", "-startup"}, false, "", "", true, 0},
        {{"ByWatchdog=1"}, false, "", "", false, 1},
        {{"X=1"}, false, "", "", false, 1},
        {{"1=1"}, false, "", "", false, 1},
        {{"ByWatchdog=0"}, false, "", "", false, 0},
        {{"ByWatchdog"}, false, "", "", false, 0},
        {{"A=1", "B=0"}, false, "", "", false, 0},
        {{"A=12abc"}, false, "", "", false, 12},
        {{"-unknown=1", "plain"}, false, "", "", false, 0},
    };
    for (const Case& c : cases) {
        const CCmdLineName line = Parse(c.arguments);
        std::string text;
        for (const auto& a : c.arguments) {
            text += a + " ";
        }
        EXPECT_EQ(line.IsRestart(), c.restart) << text;
        EXPECT_EQ(line.GetLoginID(), c.loginID) << text;
        EXPECT_EQ(line.GetPassword(), c.password) << text;
        EXPECT_EQ(line.IsSkipUpgrade(), c.skipUpgrade) << text;
        EXPECT_EQ(line.GetWatchdogNumber(), c.watchdog) << text;
        EXPECT_EQ(line.IsByWatchdog(), c.watchdog != 0) << text;
    }
}

TEST(CmdLineName, PasswordLeavesTheProcessCommandLine)
{
    // /proc/<pid>/cmdline shows the memory argv points into: the value's bytes are cleared in place.
    std::string loginArgument = "-loginid=op";
    std::string passwordArgument = "-password=top-secret";
    char* argv[] = {const_cast<char*>("zem"), loginArgument.data(), passwordArgument.data(), nullptr};
    CCmdLineName line;
    line.ParseCommandLine(3, argv, true);
    EXPECT_EQ(line.GetPassword(), "top-secret");
    EXPECT_EQ(line.GetLoginID(), "op");
    EXPECT_STREQ(argv[2], "-password=");
    EXPECT_EQ(passwordArgument.substr(10), std::string(10, '\0'));
    EXPECT_STREQ(argv[1], "-loginid=op");
}
