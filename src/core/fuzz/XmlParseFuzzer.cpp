// Feeds outside bytes to the guarded XML parse through the key-path reader, as every XML reply and settings file is
// read: any crash, sanitizer report, exception or memory past the fuzzer's limit is a finding, and so is a document
// (of a few KB) read that cannot be found again by its own keys, or whose written text does not read back to the same
// keys and values (fuzz/make_xml_seeds.py
// makes the seeds: the replies that cost far more than their size among them).

#include "core/fuzz/FuzzTarget.h"
#include "core/XmlCfg.h"
#include "core/XmlParse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using XmlFuzzTokens = std::vector<std::pair<std::string, std::string>>;

// The largest input whose keys are checked whole.
constexpr size_t kXmlFuzzCheckedSize = 8192;

XmlFuzzTokens XmlFuzzTokensOf(const CXmlCfg& cfg)
{
    XmlFuzzTokens tokens;
    for (int i = 0; i < cfg.GetCount(); ++i) {
        tokens.emplace_back(cfg.GetName(i), cfg.GetValueAt(i));
    }
    return tokens;
}

// The levels of a key path: its segments.
size_t XmlFuzzLevels(const std::string& key)
{
    size_t levels = 0;
    for (size_t at = key.find("$$"); at != std::string::npos; at = key.find("$$", at + 2)) {
        ++levels;
    }
    return levels + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CXmlCfg cfg;
    const bool repeated = size > 0 && (data[0] & 1) != 0;
    if (!cfg.ToCfg(text, repeated ? std::vector<std::string>{"a", "b", "Item"} : std::vector<std::string>{})) {
        if (cfg.GetCount() != 0) {
            FuzzFinding("a refused document left tokens", std::to_string(cfg.GetCount()));
        }
        return 0;
    }
    // The keys in full cost their depth each: a large document (the key-path amplification among the seeds) is only
    // read, which is the cost that matters for it.
    if (size > kXmlFuzzCheckedSize) {
        return 0;
    }
    // Each key finds the last token that has it.
    const XmlFuzzTokens tokens = XmlFuzzTokensOf(cfg);
    size_t deepest = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        deepest = std::max(deepest, XmlFuzzLevels(tokens[i].first));
        if (!cfg.Exists(tokens[i].first)) {
            FuzzFinding("a key read is not found", tokens[i].first);
        }
        bool last = true;
        for (size_t j = i + 1; j < tokens.size() && last; ++j) {
            last = tokens[j].first != tokens[i].first;
        }
        if (last && cfg.GetTokenValue(tokens[i].first) != tokens[i].second) {
            FuzzFinding("a key finds another value", tokens[i].first);
        }
    }
    // Written and read again: the same keys and values (attributes come back as elements, one level deeper, so
    // only a document that stays within the bounds that way).
    if (repeated || tokens.size() > kMaxXmlElements / 2 || deepest >= kMaxXmlDepth) {
        return 0;
    }
    CXmlCfg again;
    const std::string written = cfg.BuildXmlFileText();
    if (!again.ToCfg(written)) {
        FuzzFinding("the written text does not read", written.substr(0, 2000));
    }
    if (XmlFuzzTokensOf(again) != tokens) {
        FuzzFinding("the written text reads to other keys or values", written.substr(0, 2000));
    }
    return 0;
}
