#include "DemoInstallation.h"

#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/HashCalculator.h"
#include "core/StringCipher.h"
#include "player/tests/LiveTestSupport.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace apptest {

const char* const kLoginID = "op";
const char* const kPassword = "x";
const char* const kUserName = "Operator One";

namespace {

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace

void SeedInstallation(mgmttest::SeededDatabase& db, int cameras, int livePort)
{
    std::string list;
    for (int k = 1; k <= cameras; ++k) {
        list += (k > 1 ? "," : "") + std::to_string(k);
    }
    db.Insert("TBL_User", {{"no", "1"}, {"id", "admin"}, {"username", "Administrator"}});
    // A soft-deleted row of the same login is never the one found: numbered before the live one, so that a
    // lookup that took the first row of the login would find it.
    db.Insert("TBL_User", {{"no", "2"}, {"id", kLoginID}, {"username", "Gone"}, {"IsDeleted", "1"}});
    db.Insert("TBL_User", {{"no", std::to_string(kUserNo)}, {"id", kLoginID}, {"username", kUserName},
                           {"camera_list", list}, {"camera_group_list", "61"}});
    db.Insert("TBL_Camera_Group", {{"no", "61"}, {"group_name", "Site"}});
    db.Insert("TBL_Xun", {{"no", "1"}, {"name", "Demo recorder"}, {"addr", "127.0.0.1"}, {"streaming_type", "RTSP"},
                          {"service_port", std::to_string(livePort > 0 ? livePort : 1)}});
    for (int k = 1; k <= cameras; ++k) {
        db.Insert("TBL_Camera", {{"no", std::to_string(k)}, {"name", "Camera " + std::to_string(k)},
                                 {"device_type", "Box"}, {"xun_no", "1"}, {"xun_channel", std::to_string(k)}});
        db.Insert("TBL_Camera_Group_Camera_List", {{"camera_group_no", "61"}, {"camera_no", std::to_string(k)}});
    }
}

bool FaceDatabase::Create()
{
    const std::string name = "`" + m_db.Name() + "_fr`";
    m_created = m_db.Adapter().Execute("CREATE DATABASE IF NOT EXISTS " + name) &&
                m_db.Adapter().Execute("CREATE TABLE " + name + ".TBL_SystemSettings LIKE `" + m_db.Name() +
                                       "`.TBL_SystemSettings");
    return m_created;
}

FaceDatabase::~FaceDatabase()
{
    if (m_created) {
        m_db.Adapter().Execute("DROP DATABASE IF EXISTS `" + m_db.Name() + "_fr`");
    }
}

std::string MakeDatabaseEntry(const zemtest::MariaDbService& maria, const std::string& database)
{
    return R"({"DBKind": "MARIADB", "Name": "main", "Address": "localhost", "Port": )" +
           std::to_string(maria.address.port) + R"(, "ID": ")" + maria.user + R"(", "Password": ")" +
           AriaEncryptString(maria.password) + R"(", "DBName": ")" + database + R"("})";
}

std::string MakeScenario(const zemtest::MariaDbService& maria, const std::string& database, const std::string& users,
                         const std::string& databases)
{
    const std::string operatorUser =
        std::string(R"([{"id": ")") + kLoginID + R"(", "password": ")" + kPassword + R"(", "hashed": true}])";
    return R"({"hash_support": true, "users": )" + (users.empty() ? operatorUser : users) + R"(, "databases": )" +
           (databases.empty() ? "[" + MakeDatabaseEntry(maria, database) + "]" : databases) + "}";
}

bool StartRemoteStoreServer(mgmttest::MgmtServer& server, const std::string& folder, const std::string& more)
{
    // The store's own login is the operator's, with the digest the server takes.
    const std::string entry = R"({"DBKind": "remotedb", "Name": "main", "Address": "127.0.0.1", "Port": "self", )"
                              R"("ID": ")" + std::string(kLoginID) + R"(", "Password": ")" +
                              AriaEncryptString(CZemApp::HashPassword(kPassword)) +
                              R"(", "DBName": "zem"})";
    const std::string operatorUser =
        std::string(R"([{"id": ")") + kLoginID + R"(", "password": ")" + kPassword + R"(", "hashed": true}])";
    if (!server.Start(folder, R"({"hash_support": true, "users": )" + operatorUser + R"(, "databases": [)" + entry +
                                  "]" + more + "}")) {
        return false;
    }
    server.Query("INSERT INTO TBL_User (no, id, username, camera_list, camera_group_list) "
                 "VALUES (" + std::to_string(kUserNo) + ", '" + kLoginID + "', '" + kUserName + "', '1,2,3,4', '61');"
                 "INSERT INTO TBL_Camera_Group (no, group_name) VALUES (61, 'Site');"
                 "INSERT INTO TBL_Camera_Group_Camera_List (camera_group_no, camera_no) "
                 "VALUES (61, 1), (61, 2), (61, 3), (61, 4);");
    return true;
}

size_t TableListsAsked(const mgmttest::MgmtServer& server, const std::string& table)
{
    size_t lists = 0;
    for (const Json::Value& request : server.Requests("/data/getentitylist.cgi")) {
        lists += request["path"].asString().find("tablename=" + table + "&") != std::string::npos ? 1 : 0;
    }
    return lists;
}

bool WriteSettings(const std::string& folder, int mgmtPort, int interopPort, const std::string& loginID,
                   const std::string& storedPasswordCipher)
{
    const std::string setting = folder + "/Setting";
    if (!CreateDirectoryRecursive(setting)) {
        return false;
    }
    const std::string connection = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConnectionInfo>\n"
                                   "  <UserLoginID>" + loginID + "</UserLoginID>\n"
                                   "  <UserPW>" + storedPasswordCipher + "</UserPW>\n"
                                   "  <ManagementServerAddress>127.0.0.1</ManagementServerAddress>\n"
                                   "  <ManagementServerPort>" + std::to_string(mgmtPort) + "</ManagementServerPort>\n"
                                   "  <AuthInfo>DIGEST</AuthInfo>\n"
                                   "  <UseSecureSession>0</UseSecureSession>\n"
                                   "  <ManagementServerConnFailed>0</ManagementServerConnFailed>\n"
                                   "</ConnectionInfo>\n";
    const std::string app = "<?xml version=\"1.0\"?>\n<AppSettings>\n  <InteropServerPort>" +
                            std::to_string(interopPort) + "</InteropServerPort>\n</AppSettings>\n";
    // The key is taken only when no one else may read it.
    const std::string key = setting + "/StringCipher.key";
    return WriteFile(setting + "/ConnectionInfo.xml", connection) && WriteFile(setting + "/AppSettings.xml", app) &&
           WriteFile(key, std::string(mgmttest::kCipherKeyHex) + "\n") && chmod(key.c_str(), 0600) == 0;
}

CCmdLineName OperatorLogin()
{
    CCmdLineName line;
    line.ParseParam("loginid=op", true, false);
    line.ParseParam("password=x", true, false);
    line.ParseParam("skipupgrade", true, true);
    return line;
}

bool MakeInstallation(const std::string& folder, const std::string& program, const std::string& watchdog,
                      int mgmtPort, int interopPort)
{
    std::error_code ec;
    std::filesystem::create_directories(folder + "/Language", ec);
    if (ec || !CopyFile(program, folder + "/zem") || (!watchdog.empty() && !CopyFile(watchdog, folder + "/watchdog")) ||
        !CopyFile(std::string(ZEM_LANGUAGE_DIR) + "/ZEM_ENG.txt", folder + "/Language/ZEM_ENG.txt")) {
        return false;
    }
    return WriteSettings(folder, mgmtPort, interopPort);
}

bool LiveCameras::Start(int cameras, std::string* error)
{
    static zemtest::TempDir media;
    static const std::string stream = playertest::TestStream(media.Path());
    if (stream.empty()) {
        if (error != nullptr) {
            *error = "ffmpeg could not make the test stream";
        }
        return false;
    }
    m_port = zemtest::FreeTcpPort();
    std::vector<std::string> argv = {"/usr/bin/python3", ZEM_RECORDER_LIVE_SERVER, std::to_string(m_port), stream};
    for (int k = 1; k <= cameras; ++k) {
        argv.push_back(std::to_string(k));
    }
    if (!m_process.Start(argv) || !zemtest::WaitForTcpPort(m_port, 20000)) {
        if (error != nullptr) {
            *error = "the GStreamer test cameras did not start";
        }
        return false;
    }
    return true;
}

std::vector<int> FindProcesses(const std::string& program)
{
    std::vector<int> pids;
    std::error_code ec;
    const std::string wanted = std::filesystem::weakly_canonical(program, ec).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code linkError;
        const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", linkError).string();
        if (!linkError && exe == wanted) {
            pids.push_back(std::stoi(name));
        }
    }
    return pids;
}

std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(entry.path() / "comm");
        std::string name;
        std::getline(in, name);
        names.push_back(name);
    }
    return names;
}

}  // namespace apptest
