// The file store, application upgrades and registration requests of CJovDataAdapter, and the lookup of the
// management server from the configuration data.

#include "management/JovDataAdapter.h"

#include "core/FileUtil.h"
#include "core/HashCalculator.h"
#include "core/Log.h"
#include "core/StrList.h"
#include "core/TextUtil.h"
#include "data/DBDataStore.h"
#include "data/DataStore.h"
#include "entity/ColumnValue.h"
#include "entity/KeyValueData.h"
#include "entity/SerializationInfo.h"
#include "entity/XmlSerializer.h"
#include "management/JovRequest.h"
#include "net/SecureSock.h"
#include "net/SimpleHttpParser.h"
#include "net/Sock.h"
#include "tables/FileStore.h"
#include "tables/TableEntity.h"
#include "tables/accounts/TBLSystemSetting.h"
#include "tables/accounts/TBLUser.h"
#include "tables/maps/TBLResource.h"
#include "tables/servers/TBLApplication.h"
#include "tables/servers/TBLClient.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDownloadPiece = 102400;
constexpr int kDownloadConnectMs = 3000;
constexpr int kDownloadReadMs = 3000;
constexpr int kDownloadSendS = 3;
constexpr int64_t kMaxUpgradeInformation = 1 << 20;

// An open file descriptor, closed when it goes.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The SHA-256 of a file as lower-case hex, read piece by piece whatever the package's size; "" when it cannot
// be read.
std::string FileSha256(const std::string& path)
{
    return CHashCalculator(CHashCalculator::Algorithm::SHA256).GetFileHash(path);
}

std::string TrimmedHash(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    return LowerText(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

LogSite FileStoreSite(const char* function, int line)
{
    return LogSite{__FILE__, function, line, nullptr};
}

// The process-wide server-row cache: store -> ClientID of the row last chosen for it.
struct ServerClientCache {
    std::mutex lock;
    std::map<const IDataStore*, int32_t> chosen;
};

ServerClientCache& GetServerClientCache()
{
    static ServerClientCache cache;
    return cache;
}

}  // namespace

int CompareVersion(const std::string& a, const std::string& b)
{
    CStrListEx fieldsA;
    CStrListEx fieldsB;
    fieldsA.Split(a, '.');
    fieldsB.Split(b, '.');
    const int count = std::max(fieldsA.GetCount(), fieldsB.GetCount());
    for (int i = 0; i < count; ++i) {
        const int64_t x = CColumnValue::ParseInt64(fieldsA[i]);
        const int64_t y = CColumnValue::ParseInt64(fieldsB[i]);
        if (y < x) {
            return 1;
        }
        if (x < y) {
            return -1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- upgrade information

bool CJovDataAdapter::GetNewApplication(const std::string& address, uint16_t port, const std::string& loginId,
                                        const std::string& password, int32_t applicationKind, int32_t platformType,
                                        int32_t webPort, const std::string& version,
                                        std::shared_ptr<CTBLApplication>& application)
{
    JovCall call("CJovDataAdapter::GetNewApplication", address, port, loginId, password);
    if (!call.MayUseMode(call.authMode)) {
        return false;
    }
    const std::string path =
        FormatText("/filestore/upgrade_information.cgi?appkind=%d&platform=%d&webport=%d&version=", applicationKind,
                   platformType, webPort) +
        UrlEncodeText(version);
    CHttpServerInfo target = call.Target(call.authMode);
    CHttpResult reply;
    if (JovSend(call, target, path, nullptr, call.timeouts.loginS, true, reply) != JovSent::Replied) {
        return false;
    }
    const int status = reply.GetHttpStatus();
    if (status == 404) {
        return true;
    }
    if (status != 200) {
        JovLogStatus(call, status);
        return false;
    }
    auto found = std::make_shared<CTBLApplication>();
    if (!JovReadApplication(reply.GetBody(), *found)) {
        JovLogError(call, "Error raised when deserialize data.");
        application.reset();
        return false;
    }
    application = std::move(found);
    return true;
}

bool JovReadApplication(const std::string& body, CTBLApplication& application)
{
    CSerializationInfo root;
    std::string error;
    if (!CXmlSerializer::ReadUntrustedTree(body, root, kMaxUpgradeInformation, "upgrade information", error)) {
        return false;
    }
    // Only the columns the reply names; the others keep their defaults.
    CKeyValueData record;
    for (const CColumnValue& column : application.GetColumnValues()) {
        const std::string key = LowerText(column.GetName());
        const int index = root.FindValueIndex(key);
        if (index >= 0) {
            record.Add(key, UnescapeXmlText(root.GetValueText(index)));
        }
    }
    application.SetColumnValues(record);
    return true;
}

std::shared_ptr<CTBLApplication> CJovDataAdapter::FindApplication(IDataStore& store, int32_t applicationKind,
                                                                  const std::string& version, int32_t platformType)
{
    std::shared_ptr<CTBLApplication> best;
    for (const auto& [key, row] : store.GetEntityList(CTBLApplication().GetTableName())) {
        auto application = std::dynamic_pointer_cast<CTBLApplication>(row);
        if (!application || application->GetApplicationKind() != applicationKind ||
            application->GetPlatformType() != platformType) {
            continue;
        }
        // Never an older version: going back and forth between two rows would reinstall at every start.
        if (CompareVersion(application->GetVersion(), version) <= 0) {
            continue;
        }
        if (!best || CompareVersion(application->GetVersion(), best->GetVersion()) > 0) {
            best = application;
        }
    }
    return best;
}

// ---------------------------------------------------------------- downloads

bool CJovDataAdapter::IsResourceFileComplete(const std::string& path, const CTBLResource& resource)
{
    if (GetFileLength(path) != resource.GetFileSize()) {
        return false;
    }
    const std::string expected = TrimmedHash(resource.GetFileHash());
    return expected.empty() || FileSha256(path) == expected;
}

std::string CJovDataAdapter::DownloadFile(const std::string& address, uint16_t port, const std::string& loginId,
                                          const std::string& password, const CTBLResource& resource,
                                          const std::string& folder, std::atomic<int64_t>* progress)
{
    const char* const function = "CJovDataAdapter::DownloadFile";
    JovCall call(function, address, port, loginId, password);
    if (progress != nullptr) {
        progress->store(0);
    }
    // The name comes from the server: only a plain name stays inside the folder.
    const std::string name = resource.GetFileName();
    if (!IsPlainStoreFileName(name)) {
        WriteLogLevel(FileStoreSite(function, __LINE__), 1,
                      "ERROR - The file name '%s' of resource '%d' is refused.\r\n", name.c_str(),
                      resource.GetResourceID());
        return std::string();
    }
    if (!CreateDirectoryRecursive(folder)) {
        WriteLogLevel(FileStoreSite(function, __LINE__), 1, "ERROR - Error raised when create '%s' directory.\r\n",
                      folder.c_str());
        return std::string();
    }
    const std::string path = AppendPath(folder, name);
    const int64_t fileSize = resource.GetFileSize();
    const std::string expectedHash = TrimmedHash(resource.GetFileHash());
    // Never through a link planted at the name: its target is neither read nor written.
    FileHandle file(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.Get() < 0) {
        WriteLogLevel(FileStoreSite(function, __LINE__), 1,
                      "ERROR - Error raised when open '%s' file. the error is %u\r\n", path.c_str(),
                      static_cast<unsigned>(errno));
        return std::string();
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) {
        WriteLogLevel(FileStoreSite(function, __LINE__), 1,
                      "ERROR - Error raised when get size for '%s' file. the error is %u\r\n", path.c_str(),
                      static_cast<unsigned>(errno));
        return std::string();
    }
    int64_t position = info.st_size;
    if (position == fileSize) {
        if (expectedHash.empty() || FileSha256(path) == expectedHash) {
            return path;
        }
        WriteLogLevel(FileStoreSite(function, __LINE__), 1,
                      "ERROR - '%s' has the size of resource '%d' but not its content; it is downloaded again.\r\n",
                      path.c_str(), resource.GetResourceID());
        position = fileSize + 1;
    }
    if (position > fileSize) {
        // Not a part of this resource (an older file of the same name): start over.
        if (ftruncate(file.Get(), 0) != 0) {
            WriteLogLevel(FileStoreSite(function, __LINE__), 1,
                          "ERROR - Error raised when write '%s' file. the error is %u\r\n", path.c_str(),
                          static_cast<unsigned>(errno));
            return std::string();
        }
        position = 0;
    }
    if (lseek(file.Get(), static_cast<off_t>(position), SEEK_SET) < 0) {
        WriteLogLevel(FileStoreSite(function, __LINE__), 1,
                      "ERROR - Error raised when set file pointer to %lld for '%s' file. the error is %u\r\n",
                      static_cast<long long>(position), path.c_str(), static_cast<unsigned>(errno));
        return std::string();
    }
    if (!call.MayUseMode(call.authMode)) {
        return std::string();
    }
    CSecureSock conn(call.secure);
    if (!conn.Connect(address, port, kDownloadConnectMs)) {
        JovLogError(call, "Error raised when connect for request message.");
        return std::string();
    }
    CHttpServerInfo target = call.Target(call.authMode);
    const std::string request = FormatText("/filestore/download.cgi?resource=%d&position=%lld",
                                           resource.GetResourceID(), static_cast<long long>(position));
    if (target.SendGetRequest(conn, request, kDownloadSendS) == 0 || !conn.IsOpen()) {
        JovLogError(call, "Error raised when request message.");
        conn.Close();
        return std::string();
    }
    std::string head;
    if (conn.RecvHeader(head, kDownloadReadMs / 1000) <= 0) {
        JovLogError(call, "Error raised when receive response message.");
        conn.Close();
        return std::string();
    }
    const CSimpleHttpParser parser(head);
    const int64_t length = parser.GetContentLength();
    if (length < 1) {
        JovLogError(call, "Error raised when receive response message.");
        conn.Close();
        return std::string();
    }
    // Whatever the length, only a reply that carries the file is written into it.
    if (parser.GetStatusCode() != 200 && parser.GetStatusCode() != 206) {
        JovLogStatus(call, parser.GetStatusCode());
        conn.Close();
        return std::string();
    }
    if (position + length != fileSize) {
        WriteLogLevel(FileStoreSite(function, __LINE__), 1, "ERROR - file size incorrect '%lld/%lld'\r\n",
                      static_cast<long long>(position + length), static_cast<long long>(fileSize));
        conn.Close();
        return std::string();
    }
    std::string piece(static_cast<size_t>(std::min<int64_t>(length, kDownloadPiece)), '\0');
    int64_t left = length;
    while (left > 0) {
        const int want = static_cast<int>(std::min<int64_t>(left, kDownloadPiece));
        const int got = conn.Recv(piece.data(), want, 0, kDownloadReadMs);
        if (got <= 0) {
            JovLogError(call, "Error raised when receive response message.");
            conn.Close();
            return std::string();
        }
        const ssize_t written = write(file.Get(), piece.data(), static_cast<size_t>(got));
        if (written != got) {
            WriteLogLevel(FileStoreSite(function, __LINE__), 1,
                          "ERROR - Error raised when write '%s' file. the error is %u\r\n", path.c_str(),
                          static_cast<unsigned>(written < 0 ? errno : ENOSPC));
            conn.Close();
            return std::string();
        }
        left -= got;
        if (progress != nullptr) {
            progress->fetch_add(got);
        }
    }
    conn.Close();
    if (!expectedHash.empty() && FileSha256(path) != expectedHash) {
        // A file that changed on the server while it was resumed, or a corrupted transfer: nothing of it is kept.
        WriteLogLevel(FileStoreSite(function, __LINE__), 1,
                      "ERROR - The SHA-256 of '%s' does not match resource '%d'; the file is deleted.\r\n",
                      path.c_str(), resource.GetResourceID());
        unlink(path.c_str());
        return std::string();
    }
    WriteLog(FileStoreSite(function, __LINE__), "INFO - Successfully, write '%s' file\r\n", path.c_str());
    return path;
}

std::string CJovDataAdapter::DownloadFile(IDataStore& store, int32_t userKey, int32_t resourceId,
                                          const std::string& folder)
{
    std::string address;
    int32_t port = 0;
    if (!GetServerAddress(store, address, port)) {
        return std::string();
    }
    auto user = std::dynamic_pointer_cast<CTBLUser>(store.GetEntity(CTBLUser().GetTableName(), userKey));
    if (!user) {
        return std::string();
    }
    auto resource = std::dynamic_pointer_cast<CTBLResource>(store.GetEntity(CTBLResource().GetTableName(), resourceId));
    if (!resource) {
        WriteLogLevel(FileStoreSite("CJovDataAdapter::DownloadFile", __LINE__), 1,
                      "ERROR - Can't find resource '%d' data\r\n", resourceId);
        return std::string();
    }
    if (sock::IsLoopbackName(address)) {
        address = GetDatabaseAddress(store);
    }
    return DownloadFile(address, static_cast<uint16_t>(port), user->GetId(), user->GetPlainPassword(), *resource,
                        folder, nullptr);
}

std::string CJovDataAdapter::DownloadApplication(IDataStore& store, int32_t userKey, int32_t applicationId,
                                                 const std::string& folder)
{
    auto application =
        std::dynamic_pointer_cast<CTBLApplication>(store.GetEntity(CTBLApplication().GetTableName(), applicationId));
    if (!application) {
        WriteLogLevel(FileStoreSite("CJovDataAdapter::DownloadApplication", __LINE__), 1,
                      "ERROR - Can't find application '%d' data\r\n", applicationId);
        return std::string();
    }
    return DownloadFile(store, userKey, application->GetResourceID(), folder);
}

// ---------------------------------------------------------------- registration, device use

std::string CJovDataAdapter::BuildMacRegistrationBody(const std::string& loginId, const MacRegistrationItem& item)
{
    return FormatText("<MacRegistration>\r\n\t<User>%s</User>\r\n\t<MacRegistrationItem>\r\n\t\t<EncType>%d</EncType>"
                      "\r\n\t\t<IPAddress>%s</IPAddress>\r\n\t\t<MACAddress>%s</MACAddress>\r\n\t\t<DeviceName>%s"
                      "</DeviceName>\r\n\t\t<Description>%s</Description>\r\n\t</MacRegistrationItem>\r\n"
                      "</MacRegistration>",
                      EscapeXmlText(loginId).c_str(), item.EncType, EscapeXmlText(item.IPAddress).c_str(),
                      EscapeXmlText(item.MACAddress).c_str(), EscapeXmlText(item.DeviceName).c_str(),
                      EscapeXmlText(item.Description).c_str());
}

bool CJovDataAdapter::RequestMacRegistration(const std::string& address, uint16_t port, const std::string& loginId,
                                             const std::string& password, const MacRegistrationItem* item)
{
    if (item == nullptr) {
        return false;
    }
    JovCall call("CJovDataAdapter::RequestMacRegistration", address, port, loginId, password);
    if (!call.MayUseMode(call.authMode)) {
        return false;
    }
    const std::string body = BuildMacRegistrationBody(loginId, *item);
    CHttpServerInfo target = call.Target(call.authMode);
    CHttpResult reply;
    if (JovSend(call, target, "/auth/macreg.cgi?", &body, call.timeouts.loginS, true, reply) != JovSent::Replied) {
        return false;
    }
    return reply.GetHttpStatus() == 200;
}

int CJovDataAdapter::SetQelDeviceUse(const std::string& address, uint16_t port, const std::string& loginId,
                                     const std::string& password, int32_t deviceId)
{
    JovCall call("CJovDataAdapter::SetQelDeviceUse", address, port, loginId, password);
    if (!call.MayUseMode(call.authMode)) {
        return -1;
    }
    CHttpServerInfo target = call.Target(call.authMode);
    CHttpResult reply;
    if (JovSend(call, target, FormatText("/qel/setdeviceuse.cgi?deviceid=%d&use=%d", deviceId, 0), nullptr,
                call.timeouts.dataS, true, reply) == JovSent::NoConnection) {
        return -1;
    }
    return reply.GetHttpStatus();
}

// ---------------------------------------------------------------- the management server in the configuration

std::string CJovDataAdapter::GetDatabaseAddress(IDataStore& store)
{
    auto* database = dynamic_cast<CDBDataStore*>(store.GetDataService());
    // A database file lies on this computer.
    if (database == nullptr || EqualsNoCase(database->GetConnectionManager().GetDBKind(), "sqlite")) {
        return "127.0.0.1";
    }
    return database->GetAddress();
}

bool CJovDataAdapter::GetServerAddress(IDataStore& store, std::string& address, int32_t& port)
{
    if (auto* client = dynamic_cast<IManagementServerAddress*>(&store); client != nullptr) {
        const std::string known = client->GetManagementServerAddress();
        const int32_t knownPort = client->GetManagementServerPort();
        if (!known.empty() && knownPort != 0) {
            address = known;
            port = knownPort;
            return true;
        }
    }
    const std::shared_ptr<CTBLClient> server = FindServerClient(store);
    if (!server) {
        return false;
    }
    address = server->GetConnectAddress();
    port = server->GetConnectPort();
    return true;
}

std::shared_ptr<CTBLClient> CJovDataAdapter::FindServerClient(IDataStore& store)
{
    const std::string clientTable = CTBLClient().GetTableName();
    ServerClientCache& cache = GetServerClientCache();
    {
        std::lock_guard guard(cache.lock);
        const auto known = cache.chosen.find(&store);
        if (known != cache.chosen.end()) {
            auto row = std::dynamic_pointer_cast<CTBLClient>(store.GetEntity(clientTable, known->second));
            if (row && row->IsActive()) {
                return row;
            }
            cache.chosen.erase(known);
        }
    }
    // The management server's kinds: the one the installation names, else every kind it can be.
    std::vector<int32_t> kinds = {1002, 1001, 1003, 6};
    const EntityPtr setting =
        store.FindEntity(CTBLSystemSetting().GetTableName(), "`Category` = 3 AND `Key` = 'ServerKind'");
    if (auto kind = std::dynamic_pointer_cast<CTBLSystemSetting>(setting)) {
        static const std::pair<const char*, int32_t> kNamed[] = {{"JOV", 1002}, {"NVR", 1001}, {"DUVEN", 1003}};
        for (const auto& [name, code] : kNamed) {
            if (EqualsNoCase(kind->GetSetting(), name)) {
                kinds = {code};
            }
        }
    }
    std::shared_ptr<CTBLClient> result;
    for (const auto& [key, row] : store.GetEntityList(clientTable)) {
        auto client = std::dynamic_pointer_cast<CTBLClient>(row);
        if (!client || client->GetIsDeleted() != 0 ||
            std::find(kinds.begin(), kinds.end(), client->GetKind()) == kinds.end() || !client->IsActive() ||
            client->GetAddr().empty()) {
            continue;
        }
        std::lock_guard guard(cache.lock);
        const auto known = cache.chosen.find(&store);
        if (known == cache.chosen.end()) {
            cache.chosen[&store] = client->GetClientID();
            result = client;
        } else if (client->GetDetail1Value() != 0) {
            known->second = client->GetClientID();
            result = client;
        }
    }
    return result;
}

void CJovDataAdapter::ResetServerClientCache()
{
    ServerClientCache& cache = GetServerClientCache();
    std::lock_guard guard(cache.lock);
    cache.chosen.clear();
}
