// Feeds outside bytes to the one reader of JSON text into a tree (CJsonSerializer::ReadTree), as every JSON reply is
// read: any crash, sanitizer report or exception is a finding, and so is a tree read whose written text does not
// read back to the same tree (fuzz/make_json_seeds.py).

#include "core/fuzz/FuzzTarget.h"
#include "entity/JsonSerializer.h"

#include <json/json.h>

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value root(Json::arrayValue);
    root.append("untouched");
    const Json::Value before = root;
    if (!CJsonSerializer::ReadTree(text, root, "JsonTreeFuzzer", "a fuzz text")) {
        if (root != before) {
            FuzzFinding("a refused text changed the root");
        }
        return 0;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    const std::string written = Json::writeString(writer, root);
    Json::Value again;
    if (!CJsonSerializer::ReadTree(written, again, "JsonTreeFuzzer", "its written text") || again != root) {
        FuzzFinding("the written tree does not read back", written.substr(0, 2000));
    }
    return 0;
}
