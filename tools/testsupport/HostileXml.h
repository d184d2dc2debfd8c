#pragma once
// XML replies that cost far more than their size where a reader keeps what it reads in the wrong shape or the XML
// library does quadratic work: tests send them as a hostile peer would (tools/hostile/hostile_xml.py makes the
// same texts for the fixtures and the fuzz seeds).

#include <string>

namespace zemtest {

// 224 KB: 250 elements with names of 222 letters nested in one another, and in the innermost 28,000 empty
// elements. A reader that keeps each element under its whole path holds 28,000 copies of a 56 KB path (1.5 GB).
inline std::string XmlKeyPathAmplification()
{
    constexpr int kDepth = 250;
    constexpr int kNameLength = 222;
    constexpr int kSiblings = 28000;
    std::string text;
    text.reserve(kDepth * (2 * kNameLength + 5) + kSiblings * 4);
    for (int level = 0; level < kDepth; ++level) {
        text += '<';
        text.append(kNameLength, static_cast<char>('a' + level % 26));
        text += '>';
    }
    for (int sibling = 0; sibling < kSiblings; ++sibling) {
        text += "<b/>";
    }
    for (int level = kDepth - 1; level >= 0; --level) {
        text += "</";
        text.append(kNameLength, static_cast<char>('a' + level % 26));
        text += '>';
    }
    return text;
}

// 490 KB: one element with 50,000 attributes (a1="" ... a50000=""), whose duplicate check costs the XML library
// the square of their number.
inline std::string XmlManyAttributes()
{
    constexpr int kAttributes = 50000;
    std::string text = "<Result";
    text.reserve(kAttributes * 10 + 16);
    for (int n = 1; n <= kAttributes; ++n) {
        text += " a" + std::to_string(n) + "=\"\"";
    }
    return text + "/>";
}

}  // namespace zemtest
