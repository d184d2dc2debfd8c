#include "entity/KeyPath.h"

std::string MakeKeyPath(const std::string& name)
{
    return "$" + name + "$";
}

std::string MakeIndexedKeyPath(const std::string& name, int index)
{
    if (index > 0) {
        return "$" + name + "%" + std::to_string(index) + "$";
    }
    return MakeKeyPath(name);
}

std::string AppendKeyPath(const std::string& parent, const std::string& key)
{
    if (!key.empty() && key[0] == '$') {
        return parent + key;
    }
    return parent + MakeKeyPath(key);
}
