#include "recorder/XunStatusParser.h"

#include "core/TextUtil.h"
#include "entity/Serializable.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"
#include "net/SimpleHttpParser.h"

#include <vector>

namespace {

// The first line's pieces between blanks.
std::vector<std::string_view> XunLineTokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        if (end > pos) {
            tokens.push_back(line.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return tokens;
}

bool XunThreeDigits(std::string_view text)
{
    return text.size() == 3 && text[0] >= '1' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9' &&
           text[2] >= '0' && text[2] <= '9';
}

}  // namespace

bool ParseXunStatusHead(std::string_view head, XunStatusHead& out, std::string& error)
{
    out = XunStatusHead();
    const size_t eol = head.find("\r\n");
    if (eol == std::string_view::npos) {
        error = "no line";
        return false;
    }
    const std::vector<std::string_view> tokens = XunLineTokens(head.substr(0, eol));
    if (tokens.empty()) {
        error = "empty first line";
        return false;
    }
    if (tokens.size() == 1) {
        if (tokens[0] != kXunBoundary) {
            error = "not the boundary";
            return false;
        }
        out.boundary = true;
        out.status = 200;
    } else {
        if (!XunThreeDigits(tokens[1])) {
            error = "no status";
            return false;
        }
        out.status = (tokens[1][0] - '0') * 100 + (tokens[1][1] - '0') * 10 + (tokens[1][2] - '0');
    }
    const int64_t length = CSimpleHttpParser(std::string(head)).GetContentLength();
    if (length == -2) {
        error = "bad Content-Length";
        return false;
    }
    if (length > kXunMaxPartSize) {
        error = FormatText("Content-Length %lld above %lld", static_cast<long long>(length),
                           static_cast<long long>(kXunMaxPartSize));
        return false;
    }
    out.contentLength = length < 0 ? 0 : length;
    return true;
}

bool ReadXunDocument(std::string_view text, CSerializable& record, std::string& error)
{
    CSerializationInfo root;
    if (!CXmlSerializer::ReadUntrustedTree(text, root, static_cast<size_t>(kXunMaxPartSize), "recorder status",
                                           error)) {
        return false;
    }
    record.Deserialize(root);
    return true;
}
