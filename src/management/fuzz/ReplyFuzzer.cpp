// Feeds outside bytes to what reads the management server's replies: a login refusal, a database-information
// body, the pages of a streamed list (through a socket, as the server sends them), camera-list documents in XML
// and JSON, the upgrade information, the map program's route answer, and a JSON reply through every reader of the
// data replies (lists, entity, schema, value). The last byte picks the reader (seeds: fuzz/make_seeds.py). Any
// crash, sanitizer report or exception is a finding, and so is a camera list that does not read back what it
// writes.

#include "core/GenericLogger.h"
#include "core/Log.h"
#include "entity/DBEntity.h"
#include "entity/DBSchema.h"
#include "entity/EntityFactory.h"
#include "entity/JsonSerializer.h"
#include "entity/XmlSerializer.h"
#include "local/LocalDatabase.h"
#include "management/JOVDataCamera.h"
#include "management/JovRequest.h"
#include "management/TovarinDataAdapter.h"
#include "net/SecureSock.h"
#include "tables/servers/TBLApplication.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A row of two columns for the pages.
class CFuzzRow : public CDBEntity {
public:
    const std::string& GetTableName() const override
    {
        static const std::string name = "TBL_FuzzRow";
        return name;
    }
    const std::string& GetKeyColumnName() const override
    {
        static const std::string name = "no";
        return name;
    }
    int32_t GetKey() const override { return m_no; }
    void SetKey(int32_t key) override { m_no = key; }
    std::vector<CColumnValue> GetColumnValues() const override
    {
        return {{"no", CColumnValue::FormatInt(m_no), kColumnInt}, {"name", m_name, kColumnText}};
    }
    void SetColumnValues(const CKeyValueData& record) override
    {
        if (const std::string* no = record.FindValue("no")) {
            m_no = CColumnValue::ParseInt(*no);
        }
        if (const std::string* name = record.FindValue("name")) {
            m_name = *name;
        }
    }

private:
    int32_t m_no = 0;
    std::string m_name;
};

// The server's side of a streamed list: heads with a status and a Content-Length that fits the page or not,
// pages that are lists of rows or anything else, or raw bytes.
std::string ReplyFuzzStream(FuzzedDataProvider& in)
{
    std::string bytes;
    while (in.remaining_bytes() > 0 && bytes.size() < 65536) {
        if (in.ConsumeIntegralInRange(0, 9) == 0) {
            bytes += in.ConsumeRandomLengthString(256);
            continue;
        }
        static const int kStatuses[] = {200, 200, 200, 204, 404, 500};
        const int status = in.PickValueInArray(kStatuses);
        std::string page;
        if (in.ConsumeBool()) {
            page = "[";
            const int rows = in.ConsumeIntegralInRange(0, 5);
            for (int r = 0; r < rows; ++r) {
                page += (r == 0 ? "" : ",") + std::string("{\"no\":\"") +
                        std::to_string(in.ConsumeIntegral<int32_t>()) + "\",\"name\":" +
                        (in.ConsumeBool() ? "\"x\"" : "1") + "}";
            }
            page += in.ConsumeBool() ? "]" : "";
        } else {
            page = in.ConsumeRandomLengthString(4096);
        }
        const int64_t length = static_cast<int64_t>(page.size()) + in.ConsumeIntegralInRange<int64_t>(-2, 2);
        bytes += "HTTP/1.1 " + std::to_string(status) + " X\r\n";
        if (in.ConsumeIntegralInRange(0, 7) != 0) {
            bytes += "Content-Length: " + std::to_string(length) + "\r\n";
        }
        bytes += "\r\n" + (status == 204 ? std::string() : page);
    }
    // A head cut off by the end of the input would be waited for up to the head reader's looks: close it.
    return bytes + "\r\n\r\n";
}

void ReplyFuzzPages(const std::string& bytes)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        std::abort();
    }
    std::thread writer([&] {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = write(pair[1], bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        shutdown(pair[1], SHUT_WR);
    });
    CSecureSock conn;
    conn.Attach(pair[0]);
    JovCall call("ReplyFuzzer", "fuzz", 1, "id", "pw");
    call.timeouts.streamReadS = 1;
    call.timeouts.dataS = 1;
    JovReadPages(call, conn, "TBL_FuzzRow", [](const EntityPtr& row, intptr_t) { return row != nullptr; }, 0);
    conn.Close();
    writer.join();
    close(pair[1]);
}

// A camera-list document from the records' own names, as XML.
std::string ReplyFuzzCameraXml(FuzzedDataProvider& in)
{
    static const char* const kNames[] = {"Key", "Enable", "Name", "Type", "Address", "Port", "RTSP_URL1",
                                         "Latitude", "Other", "FieldName", "FieldValue", "ID", "Channel"};
    std::string xml = "<CameraListDocument><CameraList>";
    const int cameras = in.ConsumeIntegralInRange(0, 4);
    for (int c = 0; c < cameras; ++c) {
        xml += "<CameraListItem>";
        while (in.remaining_bytes() > 0 && in.ConsumeIntegralInRange(0, 5) != 0) {
            const int kind = in.ConsumeIntegralInRange(0, 2);
            const std::string name = in.PickValueInArray(kNames);
            const std::string value = in.ConsumeRandomLengthString(16);
            std::string escaped;
            for (char ch : value) {
                escaped += ch == '<' ? "&lt;" : ch == '&' ? "&amp;" : std::string(1, ch);
            }
            const std::string element = "<" + name + ">" + escaped + "</" + name + ">";
            if (kind == 0) {
                xml += element;
            } else {
                const char* child = kind == 1 ? "UserField" : "RecordingServer";
                xml += std::string("<") + child + ">" + element + "</" + child + ">";
            }
        }
        xml += "</CameraListItem>";
    }
    return xml + "</CameraList></CameraListDocument>";
}

// A list read from outside is written and read again as JSON (whose names hold anything) with as many
// cameras.
void ReplyFuzzCameraList(const std::string& text, bool json)
{
    CJOVDataCameraList list;
    if (!(json ? CJsonSerializer::FromJson(text, list) : CXmlSerializer::FromXml(text, list))) {
        return;
    }
    CJOVDataCameraList again;
    if (!CJsonSerializer::FromJson(CJsonSerializer::ToJson(list), again) ||
        again.GetCameras().size() != list.GetCameras().size()) {
        std::abort();
    }
}

// A data reply's text through each of its readers.
void ReplyFuzzJsonReplies(const std::string& text)
{
    EntityList list;
    CJsonSerializer::Deserialize(text, "TBL_FuzzRow", list);
    EntityMap map;
    CJsonSerializer::Deserialize(text, "TBL_FuzzRow", map);
    EntityMap64 wide;
    CJsonSerializer::Deserialize(text, "TBL_FuzzRow", wide);
    EntityPtr entity;
    CJsonSerializer::Deserialize(text, "TBL_FuzzRow", entity);
    CDBSchema schema;
    CJsonSerializer::Deserialize(text, schema);
    std::string value;
    CJsonSerializer::Deserialize(text, value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (CGenericLogger* logger = GetDefaultLogger()) {
        logger->SetEnabled(false);
    }
    RegisterEntity("TBL_FuzzRow", [] { return EntityPtr(std::make_shared<CFuzzRow>()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 8)) {
    case 0: {
        int32_t status = 0;
        CLoginResult result;
        JovReadLoginRefusal(in.ConsumeRemainingBytesAsString(), status, result);
        break;
    }
    case 1: {
        std::vector<CLocalDatabase> entries;
        JovReadDatabaseList(in.ConsumeRemainingBytesAsString(), entries);
        break;
    }
    case 2:
        ReplyFuzzPages(ReplyFuzzStream(in));
        break;
    case 3:
        ReplyFuzzCameraList(ReplyFuzzCameraXml(in), false);
        break;
    case 4: {
        CTBLApplication application;
        JovReadApplication(in.ConsumeRemainingBytesAsString(), application);
        break;
    }
    case 5: {
        int32_t routePathId = 0;
        ReadRoutePathID(in.ConsumeRemainingBytesAsString(), routePathId);
        break;
    }
    case 8:
        ReplyFuzzJsonReplies(in.ConsumeRemainingBytesAsString());
        break;
    default: {
        const bool json = in.ConsumeBool();
        ReplyFuzzCameraList(in.ConsumeRemainingBytesAsString(), json);
        break;
    }
    }
    return 0;
}
