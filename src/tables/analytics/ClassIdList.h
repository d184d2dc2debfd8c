#pragma once
// Object class ids kept in text columns: decimal numbers separated by ",".

#include <cstdint>
#include <string>
#include <vector>

using ClassIdList = std::vector<int32_t>;

// The ids of a class-list text in text order: the pieces between "," (empty pieces dropped), each read as a
// decimal integer (leading blanks and a sign allowed; a piece without a leading number gives 0).
ClassIdList ParseClassIdList(const std::string& text);

// Merges `more` into `ids`, both sorted ascending first (stably): the result is ascending and keeps every
// value of both, those of `ids` before equal ones of `more`.
void MergeClassIds(ClassIdList& ids, ClassIdList more);

// A parsed class list kept with the text it was read from; read again only when the text differs byte for
// byte. Not locked: its owner guards it.
class CClassIdCache {
public:
    // The ids of `text`, parsed now unless they were parsed from this very text last time.
    const ClassIdList& Get(const std::string& text);
    // Forgets the text and the ids.
    void Clear();

private:
    std::string m_text;
    ClassIdList m_ids;
};
