#pragma once
// A one-line-per-item text of everything a metadata record holds, so tests compare whole records with
// one expected text.

#include "device/meta/VDLMeta.h"

#include <cstdio>
#include <string>

inline std::string VDLMetaTestNumber(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

inline std::string VDLMetaTestPoints(const CVDLMetaDataPoints& points)
{
    std::string text;
    for (const CVDLMetaDataPoint& point : points) {
        text += (text.empty() ? "" : ";") + std::to_string(point.GetX()) + "," + std::to_string(point.GetY());
    }
    return text;
}

inline std::string VDLMetaTestDetail(const CVDLMetaItemDetail* detail)
{
    if (detail == nullptr) {
        return " no detail";
    }
    std::string text;
    if (const auto* object = dynamic_cast<const CVDLMetaObject*>(detail)) {
        text = " object " + object->GetObjectType() + " shape=" + std::to_string(object->GetShapeCode()) +
               " base=" + std::to_string(object->GetBaseWidth()) + "x" + std::to_string(object->GetBaseHeight()) +
               " kind=" + object->GetKind() + " hide=" + std::to_string(object->GetHideOnLive()) +
               " desc=" + object->GetDescription() + " points=" + VDLMetaTestPoints(object->GetPoints()) +
               " colors=";
        for (const CVDLMetaDataObjectColor& color : object->GetObjectColors()) {
            text += color.GetKind() + ":" + color.GetColor() + "|";
        }
        text += " image=" + std::string(object->HasImage() ? "1 " : "0 ") + object->GetImageFormat() + ":" +
                object->GetImageData();
    } else if (const auto* line = dynamic_cast<const CVDLMetaLineCross*>(detail)) {
        text = " line id=" + std::to_string(line->GetID()) + " name=" + line->GetLineName() +
               " base=" + std::to_string(line->GetBaseWidth()) + "x" + std::to_string(line->GetBaseHeight()) +
               " both=" + std::to_string(line->GetBothway()) + " points=" + VDLMetaTestPoints(line->GetPoints()) +
               " count=" + std::to_string(line->GetCount().GetForward()) + "/" +
               std::to_string(line->GetCount().GetBackward());
    } else if (const auto* thermal = dynamic_cast<const CVDLMetaThermal*>(detail)) {
        const CVDLMetaDataRegion& region = thermal->GetRegion();
        text = " thermal base=" + std::to_string(thermal->GetBaseWidth()) + "x" +
               std::to_string(thermal->GetBaseHeight()) + " region=" + region.GetKind() + "/" +
               region.GetRegionName() + "/" + region.GetType() + " rect=" + std::to_string(region.IsRect()) +
               " grid=" + std::to_string(region.GetUnitWidth()) + "x" + std::to_string(region.GetUnitHeight()) +
               " threshold=" + VDLMetaTestNumber(region.GetThreshold()) + "/" +
               VDLMetaTestNumber(region.GetThresholdLow()) + " param=" + region.GetParam() +
               " points=" + VDLMetaTestPoints(region.GetPoints());
        for (const CVDLMetaThermalObject& object : thermal->GetObjects()) {
            text += " {" + object.GetType() + "/" + object.GetObjectName() + " use=" + object.GetUseData() +
                    " min=" + VDLMetaTestNumber(object.GetTempMin()) + "@" + std::to_string(object.GetMinIndex()) +
                    " max=" + VDLMetaTestNumber(object.GetTempMax()) + "@" + std::to_string(object.GetMaxIndex()) +
                    " avg=" + VDLMetaTestNumber(object.GetTempAvg()) +
                    " cells=" + std::to_string(object.GetTemperatures().size()) +
                    " image=" + std::to_string(object.GetImage().size()) + " events=" + object.GetEventData() +
                    " event=" + std::to_string(object.HasEvent()) + "}";
        }
    } else if (const auto* textIn = dynamic_cast<const CVDLMetaTextIn*>(detail)) {
        text = " text=" + textIn->GetText();
    }
    return text;
}

inline std::string VDLMetaTestSummary(const CVDLMeta& meta)
{
    std::string text = "meta " + meta.GetVersion() + " time=" + meta.GetTime() + " utc=" + meta.GetUTCTime() +
                       " first=" + std::to_string(meta.GetFirstTypeCode()) + "\n";
    for (const CVDLMetaItem& item : meta.GetMetaItems()) {
        text += "item " + item.GetType() + " code=" + std::to_string(item.GetTypeCode()) +
                VDLMetaTestDetail(item.GetDetail().get()) + "\n";
    }
    return text;
}
