// The allowed values of a formatted edit may be replaced from one thread while another checks text
// against them: every reader sees one whole list, never a mix (also run under ThreadSanitizer).
#include "ui/controls/CustomEdit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(FormatThreadsTest, ValuesReplacedWhileOthersReadThem)
{
    const std::vector<std::string> hours = {"0", "1", "2", "12", "23"};
    const std::vector<std::string> minutes = {"0", "30", "45", "59"};
    CBaseFormat format(hours);
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const std::vector<std::string> seen = format.GetValues();
                if (seen != hours && seen != minutes) {
                    ++mixed;
                }
                // "0" is in both lists; "12" only in one, "3" begins a value of only the other.
                if (!format.IsValid("0") || !format.IsPrefixOfValue("")) {
                    ++mixed;
                }
                (void)format.IsValid("12");
                (void)format.IsPrefixOfValue("3");
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        format.SetValues(i % 2 == 0 ? minutes : hours);
    }
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(format.GetValues(), hours);
}

}  // namespace
