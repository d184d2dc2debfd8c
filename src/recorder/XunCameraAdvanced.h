#pragma once
// A camera's advanced connection settings in the recorder's settings vocabulary: under the parent's path
// ("$Camera$" when none is given) followed by "$Advanced$" (or "$Advanced%n$" for the n-th repeat).

#include "recorder/XunDataBase.h"

#include <string>

#define ZEM_XUN_CAMERA_ADVANCED_FIELDS(F) \
    F(Int, ReceiveTimeout, 0)             \
    F(Int, ReconnectInterval, 0)          \
    F(Text, OnvifAuthenticationType, "")

class CXunCameraAdvanced : public CXunDataBase {
public:
    void LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number) override;
    void SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const override;

    ZEM_XUN_CAMERA_ADVANCED_FIELDS(ZEM_XUN_CFG_ACCESSORS)

private:
    static std::string ItemPathOf(const std::string& path, int number);

    ZEM_XUN_CAMERA_ADVANCED_FIELDS(ZEM_XUN_CFG_MEMBER)
};
