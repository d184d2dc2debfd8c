#pragma once
#include <string>

// The program's version as "%u.%u.%u.%u".
std::string GetModuleVersionText();
