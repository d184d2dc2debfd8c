#include "core/StrList.h"

namespace {
const std::string g_strListEmpty;
}

const std::string& CStrList::operator[](int index) const
{
    if (index < 0 || index >= GetCount()) {
        return g_strListEmpty;
    }
    return m_items[static_cast<size_t>(index)];
}

void CStrList::Add(std::string text)
{
    m_items.push_back(std::move(text));
}

int CStrList::Split(const std::string& text, const std::string& separator)
{
    m_items.clear();
    if (separator.empty()) {
        if (!text.empty()) {
            m_items.push_back(text);
        }
        return GetCount();
    }
    size_t start = 0;
    while (start <= text.size()) {
        const size_t found = text.find(separator, start);
        const size_t end = found == std::string::npos ? text.size() : found;
        if (end > start) {
            m_items.push_back(text.substr(start, end - start));
        }
        if (found == std::string::npos) {
            break;
        }
        start = found + separator.size();
    }
    return GetCount();
}

std::string CStrList::Join() const
{
    std::string out;
    for (const auto& item : m_items) {
        if (!out.empty()) {
            out += ',';
        }
        out += item;
    }
    return out;
}

int CStrListEx::Split(const std::string& text, char separator)
{
    m_items.clear();
    if (text.empty()) {
        return 0;
    }
    size_t start = 0;
    for (;;) {
        const size_t found = text.find(separator, start);
        if (found == std::string::npos) {
            m_items.push_back(text.substr(start));
            break;
        }
        m_items.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    return GetCount();
}
