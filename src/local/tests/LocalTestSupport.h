#pragma once
// Helpers of the local-file tests.

#include "TestServices.h"
#include "core/FileUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace localtest {

// Writes the text as the whole file.
inline void WriteText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(WriteDataToFile(path, text.data(), text.size())) << path;
}

// xmllint's verdict on a file: "" when it is well-formed, else what xmllint printed.
inline std::string XmllintErrors(const std::string& path)
{
    std::string output;
    int status = zemtest::RunProgram({"xmllint", "--noout", path}, &output, 60, true);
    return status == 0 ? std::string() : "xmllint " + std::to_string(status) + ": " + output;
}

}  // namespace localtest
