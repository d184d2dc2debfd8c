#pragma once
// Fills a table entity from XML text whose root element holds one child element per column (the management
// server describes single rows this way, for example the newest application version on offer).

#include <string>

class CDBEntity;

// True when the text parses as XML with a root element, false otherwise (the entity is then untouched). With
// an entity, every column is set from the root's child element of its lower-case name, the XML entities
// decoded once; a column without an element gets what an empty text gives (0 or empty).
bool ReadEntityFromXml(const std::string& text, CDBEntity* entity);
