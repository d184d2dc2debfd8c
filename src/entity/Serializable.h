#pragma once
// Interface of objects that write themselves into a key/value tree and read themselves back.

#include <string>

class CSerializationInfo;

class CSerializable {
public:
    // The node (element) name of the object.
    virtual std::string GetName() const = 0;
    // Writes the object into the node; the base writes nothing.
    virtual void Serialize(CSerializationInfo& node) const;
    // Reads the object from the node; the base reads nothing.
    virtual void Deserialize(const CSerializationInfo& node);
    virtual ~CSerializable() = default;
};
