// Feeds outside bytes to the two whole-number readers: the text reader (ParseWholeNumber) and the reader of a JSON
// value that is a number or its text (CJsonSerializer::ReadWholeNumber), within a range the input picks. Any crash,
// sanitizer report or exception is a finding, and so is a number read outside its range, one whose decimal text
// does not read back as itself, or a JSON value read otherwise than its text reads (fuzz/make_json_seeds.py).

#include "core/fuzz/FuzzTarget.h"
#include "core/TextUtil.h"
#include "entity/JsonSerializer.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int64_t min = in.ConsumeIntegral<int64_t>();
    int64_t max = in.ConsumeIntegral<int64_t>();
    if (in.ConsumeBool()) {
        // The ranges the readers are called with most.
        min = INT32_MIN;
        max = INT32_MAX;
    }
    if (min > max) {
        std::swap(min, max);
    }
    const std::string text = in.ConsumeRemainingBytesAsString();

    int64_t value = 0;
    if (ParseWholeNumber(text, value, min, max)) {
        if (value < min || value > max) {
            FuzzFinding("a text read outside its range", text);
        }
        int64_t again = 0;
        if (!ParseWholeNumber(std::to_string(value), again, min, max) || again != value) {
            FuzzFinding("a number's text does not read back", text);
        }
    }

    // The same text as a JSON member: a number (or a real) or a string.
    Json::Value root;
    if (!CJsonSerializer::ReadTree("{\"v\":" + text + "}", root, "WholeNumberFuzzer", "a fuzz text")) {
        return 0;
    }
    const Json::Value& member = root["v"];
    int64_t number = 0;
    const bool read = CJsonSerializer::ReadWholeNumber(member, number, min, max);
    if (read && (number < min || number > max)) {
        FuzzFinding("a JSON value read outside its range", text);
    }
    if (member.isString()) {
        int64_t fromText = 0;
        const bool textRead = ParseWholeNumber(member.asString(), fromText, min, max);
        if (read != textRead || (read && number != fromText)) {
            FuzzFinding("a JSON string reads otherwise than its text", text);
        }
    } else if (read && member.isDouble() &&
               static_cast<double>(number) != member.asDouble()) {
        FuzzFinding("a JSON real reads as another number", text);
    }
    return 0;
}
