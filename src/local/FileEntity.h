#pragma once
// Base of the records that belong to this computer alone and live in small XML files beside the program
// instead of in the configuration database: database entries, local layouts and their cells, screen options
// and the list of database entries.
//
// A file entity keeps the column machinery of CDBEntity and maps itself onto a place in a CXmlCfg key-path
// document. Its element path is the group path (the table name between dollar signs when none is given)
// followed by its element name (GetName) with the index as repeat number ("$Layouts$$Layout%3$"); an entity
// with an empty element name sits at the group path itself. A column "A|B|C" is stored as element C inside B
// inside A inside the entity's element. Lists are stored as numbered repeats 1, 2, ... of the element name,
// which CXmlCfg writes as plain sibling elements, and read back by parsing with the element name listed as
// repeatable, asking HasCfgPathKey for the count and loading each repeat.
//
// No locks: a document and the entities loaded from it or saved into it are used by one thread at a time.

#include "core/TokenList.h"
#include "entity/DBEntity.h"

#include <cstdint>
#include <string>

class CXmlCfg;

class CFileEntity : public CDBEntity {
public:
    CFileEntity() = default;
    CFileEntity(const CFileEntity& other) = default;
    ~CFileEntity() override = default;

    // A local record: never a row of the configuration database.
    bool IsLocalStatus() const override { return true; }

    // The document element when the class's records are written as one document.
    virtual std::string GetDocumentName() const = 0;

    // Fills the entity from the document: every column whose key path the document holds takes the
    // document's text, every other column keeps its current value; all of them go through SetColumnValues
    // (lower-case keys), so class defaults for empty texts apply. An owner of a list loads entity k with the
    // list's element path and index k; an entity alone in its file with an empty group path and index 0.
    virtual void LoadFromCfg(const CXmlCfg& document, std::string groupPath, uint32_t index);
    // Writes every column into the document: an existing element takes the new value in place, a missing one
    // is added after any missing ancestors. Saving twice at one index never duplicates elements.
    virtual void SaveToCfg(CXmlCfg& document, std::string groupPath, uint32_t index);
    // The key path of one column inside the element: "A|B|C" (empty pieces dropped) as nested elements, a
    // single name appended as AppendKeyPath does.
    virtual std::string GetCfgKeyPath(const std::string& elementPath, const std::string& columnName) const;

protected:
    CFileEntity& operator=(const CFileEntity&) = default;

    // The group path as given, or the table's root "$<table>$" when empty.
    std::string CompleteGroupPath(std::string groupPath) const;
    // The entity's element path under a completed group path.
    std::string GetElementPath(const std::string& groupPath, uint32_t index) const;
};

// Appends one token (AppendKeyPath of group path and name) to the list, without looking for an existing one:
// a second call with the same path adds a second element. Returns true.
bool AddCfgPathValue(CXmlCfg& tokens, const std::string& groupPath, const std::string& name,
                     const std::string& value);

// The number of repeats of the element (AppendKeyPath of group path and name) that the document recorded
// when it was parsed with that tag listed as repeatable; 0 when none.
int HasCfgPathKey(const CXmlCfg& document, const std::string& groupPath, const std::string& name);
