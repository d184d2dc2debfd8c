#include "recorder/XunStatusParser.h"

#include "core/StrList.h"
#include "core/TextUtil.h"
#include "entity/Serializable.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"
#include "net/SimpleHttpParser.h"

namespace {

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
    CStrList tokens;
    if (tokens.Split(std::string(head.substr(0, eol)), " ") == 0) {
        error = "empty first line";
        return false;
    }
    if (tokens.GetCount() == 1) {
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
