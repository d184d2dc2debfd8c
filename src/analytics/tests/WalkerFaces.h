#pragma once
// The faces of the analytics-server fixture's walkers (tools/qel/qel_walks.py), as an operator would search with
// them: each person's picture and the feature the fixture stores with that person's face, written into a folder.
// The test binaries that search faces have the stand-in face library (tools/fakeinsightface) and its model files
// in their program folder, as an installation has its face library.

#include "TestServices.h"

#include <string>

namespace facetest {

// Writes face-<person>.png and face-<person>.txt (the stored feature's text) for the persons 0, 1 and 2.
inline bool WriteWalkerFaces(const std::string& folder)
{
    std::string output;
    return zemtest::RunProgram({"/usr/bin/python3", ZEM_QEL_WALKS, "faces", folder}, &output, 60, true) == 0;
}

inline std::string WalkerFacePicture(const std::string& folder, int person)
{
    return folder + "/face-" + std::to_string(person) + ".png";
}

inline std::string WalkerFaceFeature(const std::string& folder, int person)
{
    return zemtest::ReadFile(folder + "/face-" + std::to_string(person) + ".txt");
}

}  // namespace facetest
