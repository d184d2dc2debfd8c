#include "analytics/records/VARJson.h"

// The document parse is instantiated here, in a file of its own outside the library's unity batches: inside a large
// batch the compiler left RapidJSON's hot steps (white-space skipping, the stack pushes) out of line, which made
// the readers' parse markedly slower than the same parse compiled alone. The readers that parse from the events
// (VARSerializer*.cpp) are kept out of the batches for the same reason.

namespace varjson {

template <unsigned Flags, class Stream>
bool Document::Run(Stream& stream)
{
    bool parsed = false;
    auto parse = [&](DocumentType& document) {
        Handler handler(document);
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, PoolAllocator> reader(&m_stackAllocator);
        parsed = !reader.Parse<Flags>(stream, handler).IsError();
        return parsed;
    };
    m_document.Populate(parse);
    return parsed;
}

// Flattened: every step of the parse inlined into the one call the readers make per message.
__attribute__((flatten)) bool Document::ParseInsitu(char* text)
{
    rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(text);
    return Run<rapidjson::kParseInsituFlag>(stream);
}

bool Document::Parse(const char* text)
{
    rapidjson::StringStream stream(text);
    return Run<rapidjson::kParseDefaultFlags>(stream);
}

}  // namespace varjson
