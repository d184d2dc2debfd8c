// Feeds outside bytes to the readers of a recorder's status connection: the head of a reply or part, and the
// event-stream and storage documents, either raw or assembled from the documents' own element names and
// typical values, so that the records' readers are reached without a seed corpus. Any crash or sanitizer
// report is a finding, and so is an accepted document whose record does not survive being written and read
// again.

#include "entity/XmlSerializer.h"
#include "recorder/XunEventStream.h"
#include "recorder/XunStatusParser.h"
#include "recorder/XunStorageStatus.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kXunFuzzNames[] = {
    "EventStream", "StartDate", "CurrentTime", "Status", "TotalStatus", "Version", "CPU", "TotalMemory",
    "ChannelStatus", "ChannelStatusItem", "Channel", "HighStreamConnection", "HighStreamVideoCodec", "Ping",
    "Record", "TotalRecord", "PanicRecord", "AllChannelConfigured", "Channels", "RecordStatus", "Error",
    "LoopCount", "BufferUsingRate", "Alarm", "TotalAlarm", "VideoLoss", "TotalVideoLoss", "HighStreamChannels",
    "LowStreamChannels", "PTZ", "TotalPTZ", "TourChannels", "Rest", "TotalRest", "FlameChannels", "FlameIDs",
    "ObjdetectChannels", "DiskTemperature", "DiskSMART", "DiskBad", "Trigger", "Records", "Storage", "Period",
    "FaultClearingWaitTime", "StorageCount", "StorageItem", "Name", "TotalSize", "TemperatureCelsius",
    "CurrentRecording", "ID"};
const char* const kXunFuzzValues[] = {
    "1", "0", "-1", "2", "1,2,,5,", "3,x,3", "true", "12.5", "abc", "4294967295", "-2147483649",
    "9223372036854775808", "1e999", "nan", " 42 ", "", "&amp;&lt;", "\xEC\xA0\x95", "H264", "1920x1080"};

// One element from the vocabulary (or a name of the input's own), holding a value or further elements.
void XunFuzzElement(FuzzedDataProvider& in, int depth, std::string& out)
{
    std::string name = in.ConsumeBool() ? in.PickValueInArray(kXunFuzzNames)
                                        : "n" + std::to_string(in.ConsumeIntegral<uint8_t>());
    out += "<" + name + ">";
    if (depth < 6 && in.ConsumeBool()) {
        const int children = in.ConsumeIntegralInRange(0, 5);
        for (int i = 0; i < children && in.remaining_bytes() > 0; ++i) {
            XunFuzzElement(in, depth + 1, out);
        }
    } else if (in.ConsumeBool()) {
        out += in.PickValueInArray(kXunFuzzValues);
    } else {
        for (char c : in.ConsumeRandomLengthString(32)) {
            out += (c == '<' || c == '&') ? '_' : c;
        }
    }
    out += "</" + name + ">";
}

std::string XunFuzzDocument(FuzzedDataProvider& in, const char* root)
{
    if (in.ConsumeBool()) {
        return in.ConsumeRemainingBytesAsString();
    }
    std::string text = std::string("<") + root + ">";
    while (in.remaining_bytes() > 0 && text.size() < 64 * 1024) {
        XunFuzzElement(in, 1, text);
    }
    return text + "</" + root + ">";
}

// A record read from outside text must read back the same from its own writing.
template <class Record>
void XunFuzzRoundTrip(const std::string& text)
{
    Record record;
    std::string error;
    if (!ReadXunDocument(text, record, error)) {
        return;
    }
    const std::string written = CXmlSerializer::ToXml(record);
    Record again;
    if (!ReadXunDocument(written, again, error) || CXmlSerializer::ToXml(again) != written) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {
        XunStatusHead head;
        std::string error;
        if (ParseXunStatusHead(in.ConsumeRemainingBytesAsString(), head, error) &&
            (head.contentLength < 0 || head.contentLength > kXunMaxPartSize)) {
            std::abort();
        }
        break;
    }
    case 1:
        XunFuzzRoundTrip<CXunEventStream>(XunFuzzDocument(in, "EventStream"));
        break;
    default:
        XunFuzzRoundTrip<CXunStorageStatuses>(XunFuzzDocument(in, "Records"));
        break;
    }
    return 0;
}
