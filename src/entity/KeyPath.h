#pragma once
// Key paths of the flat XML configuration documents: "$Root$$Child$", repeats as "$Item%2$".

#include <string>

// "$name$".
std::string MakeKeyPath(const std::string& name);
// "$name%n$" for n above 0, else "$name$".
std::string MakeIndexedKeyPath(const std::string& name, int index);
// The parent path followed by the key: the key as it stands when it begins with "$", else "$key$".
std::string AppendKeyPath(const std::string& parent, const std::string& key);
