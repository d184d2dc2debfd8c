// Readings of the own analytics server's replies: configuration results, status heads, control-port frames and
// the water-level header. Outside bytes only; no connection is touched here.
#include "analytics/servers/QelTovarinAdapter.h"

#include "core/StrList.h"
#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "net/HttpResult.h"

#include <cstdlib>

namespace {

constexpr size_t kMaxLoggedText = 1024;
constexpr uint32_t kManagerFrameMark = 0x87654321u;
constexpr const char* kStatusPartBoundary = "--1234567890";

uint32_t ReadLittleEndian32(const unsigned char* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace

std::string CutForLog(const std::string& text)
{
    if (text.size() <= kMaxLoggedText) {
        return text;
    }
    return text.substr(0, kMaxLoggedText) + FormatText("...(%zu bytes)", text.size());
}

const char* QelTovarinAdapter::CropCriteriaText(int32_t criteria)
{
    static const char* const kTexts[] = {"Whole", "Top", "Bottom", "Left", "Right"};
    return criteria >= 0 && criteria <= 4 ? kTexts[criteria] : "";
}

bool QelTovarinAdapter::JudgeReply(bool sent, const std::string& reply, int32_t* error)
{
    const int code = sent ? CHttpResult(reply).GetCode() : 0;
    if (code == 200) {
        return true;
    }
    SetQelError(error, code != 0 ? code : kQelErrorNotDelivered);
    return false;
}

int32_t QelTovarinAdapter::JudgeStatusHead(const std::string& head, int& status)
{
    CStrList lines;
    CStrList words;
    if (lines.Split(head, "\r\n") == 0 || words.Split(lines[0], " ") == 0) {
        return kQelErrorBadHeader;
    }
    if (words.GetCount() == 1) {
        // A part of the stream begins with the boundary line.
        if (!EqualsNoCase(words[0], kStatusPartBoundary)) {
            return kQelErrorNotBoundary;
        }
        status = 200;
        return kQelNoError;
    }
    int64_t value = 0;
    if (!ParseWholeNumber(words[1], value, 100, 999)) {
        return kQelErrorBadHeader;
    }
    status = static_cast<int>(value);
    return kQelNoError;
}

void QelTovarinAdapter::WriteManagerFrameHeader(unsigned char* header, uint32_t xmlLength)
{
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<unsigned char>(kManagerFrameMark >> (8 * i));
        header[4 + i] = static_cast<unsigned char>(xmlLength >> (8 * i));
    }
}

bool QelTovarinAdapter::ReadManagerFrameHeader(const unsigned char* header, uint32_t& xmlLength)
{
    xmlLength = ReadLittleEndian32(header + 4);
    return ReadLittleEndian32(header) == kManagerFrameMark;
}

bool QelTovarinAdapter::ReadManagerReplyCode(const std::string& xml, int& code)
{
    CXmlCfg document;
    if (!document.ToCfg(xml)) {
        return false;
    }
    // A code is three digits: "200junk" or a number that would wrap to 200 reads as no code (0).
    int64_t value = 0;
    code = ParseWholeNumber(document.GetValue("$ManagerAPI$$Res$$Code$"), value, 100, 999) ? static_cast<int>(value)
                                                                                          : 0;
    return true;
}

bool QelTovarinAdapter::ReadWaterLevelHeader(const char* header, bool withRegion, int32_t& maskLength,
                                             int32_t& following)
{
    maskLength = static_cast<int32_t>(ReadLittleEndian32(reinterpret_cast<const unsigned char*>(header) + 4));
    following = 0;
    if (maskLength < 0 || maskLength > kMaxWaterLevelMask) {
        return false;
    }
    following = maskLength + (withRegion ? 8 : 0);
    return true;
}
