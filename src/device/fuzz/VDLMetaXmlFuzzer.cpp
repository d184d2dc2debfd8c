// Feeds outside bytes to the metadata text reader as a camera would send them: either raw, or as a
// document assembled from the model's own element names and typical values, so that the model's
// readers are reached without a seed corpus. Any crash or sanitizer report is a finding, and so is an
// accepted text whose record does not survive being written and read again.

#include "device/meta/VDLMetaXml.h"
#include "entity/XmlSerializer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* const kVDLMetaFuzzNames[] = {
    "Meta", "Version", "Time", "UTCTime", "MetaItems", "MetaItem", "Type", "Detail", "ObjectType", "BaseWidth",
    "BaseHeight", "Kind", "HideOnLive", "Description", "Points", "Point", "X", "Y", "ObjectColors",
    "ObjectColor", "Color", "Image", "Format", "Data", "ID", "Name", "Bothway", "Count", "Forward", "Backward",
    "Region", "UnitWidth", "UnitHeight", "Threshold", "ThresholdLow", "Param", "Objects", "Object", "EventData",
    "Temperature", "UseData", "TempMin", "TempMax", "TempAvg", "text"};
const char* const kVDLMetaFuzzValues[] = {
    "object", "linecross", "thermal", "textin", "OBJECT", "rect", "polygon", "Temperature", "1", "0", "true",
    "2", "-1", "3", "20.5,30,25,22", "1,2,3,4", "0,1,0,0", "5,,5", "nan", "1e999", "-0.0", " 42 ", "",
    "&amp;&lt;", "\xEC\xA0\x95"};

// One element from the vocabulary (or a name of the input's own), holding a value or further elements.
void VDLMetaFuzzElement(FuzzedDataProvider& in, int depth, std::string& out)
{
    std::string name = in.ConsumeBool() ? in.PickValueInArray(kVDLMetaFuzzNames)
                                        : "n" + std::to_string(in.ConsumeIntegral<uint8_t>());
    out += "<" + name + ">";
    if (depth < 8 && in.ConsumeBool()) {
        const int children = in.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < children && in.remaining_bytes() > 0; ++i) {
            VDLMetaFuzzElement(in, depth + 1, out);
        }
    } else if (in.ConsumeBool()) {
        out += in.PickValueInArray(kVDLMetaFuzzValues);
    } else {
        for (char c : in.ConsumeRandomLengthString(32)) {
            out += (c == '<' || c == '&') ? '_' : c;
        }
    }
    out += "</" + name + ">";
}

std::string VDLMetaFuzzText(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        return in.ConsumeRemainingBytesAsString();
    }
    std::string text = "<Meta>";
    while (in.remaining_bytes() > 0 && text.size() < kVDLMetaMaxXmlSize / 2) {
        VDLMetaFuzzElement(in, 1, text);
    }
    return text + "</Meta>";
}

void VDLMetaFuzzTouch(const CVDLMeta& meta)
{
    CVDLMeta copy(meta);
    CVDLMeta assigned;
    assigned = meta;
    assigned = copy;
    for (const CVDLMetaItem& item : meta.GetMetaItems()) {
        std::shared_ptr<CVDLMetaItemDetail> detail = item.GetDetail();
        if (auto* thermal = dynamic_cast<CVDLMetaThermal*>(detail.get())) {
            for (const CVDLMetaThermalObject& object : thermal->GetObjects()) {
                object.HasEvent();
                object.GetUseDataCode();
            }
        } else if (auto* object = dynamic_cast<CVDLMetaObject*>(detail.get())) {
            object->GetShapeCode();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = VDLMetaFuzzText(data, size);
    CVDLMeta meta;
    if (!ReadVDLMetaXml(text, meta)) {
        return 0;
    }
    VDLMetaFuzzTouch(meta);

    const std::string written = CXmlSerializer::ToXml(meta);
    CVDLMeta again;
    if (written.size() <= kVDLMetaMaxXmlSize) {
        if (!ReadVDLMetaXml(written, again) || CXmlSerializer::ToXml(again) != written) {
            std::abort();
        }
    }
    return 0;
}
