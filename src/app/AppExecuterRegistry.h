#pragma once
// The suite programs this client started for the run, by name ("GIS" for the map program), so that windows can
// reach them and the shut-down can tell them to exit. The registry exists from start-up until StopAppExecuters.

#include "management/TovarinAppExecuter.h"

#include <memory>
#include <string>
#include <vector>

using AppExecuterPtr = std::shared_ptr<CTovarinAppExecuter>;

// Creates the registry when it does not exist.
void CreateAppExecuterRegistry();
// Stores the executer under the name, replacing one of that name; nothing without a registry.
void RegisterAppExecuter(const std::string& name, const AppExecuterPtr& executer);
// The executer of that name; none without one or without a registry.
AppExecuterPtr FindAppExecuter(const std::string& name);
// The registered names in order (empty without a registry).
std::vector<std::string> GetAppExecuterNames();
// Stops every registered executer in name order and deletes the registry.
void StopAppExecuters();
