// The own analytics server's control port: ManagerAPI frames (a little-endian mark 0x87654321, the XML length,
// the XML) for model uploads and restarts.
#include "analytics/servers/QelTovarinAdapter.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "net/Sock.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int kControlConnectMs = 7000;
constexpr int kControlSendMs = 7000;
constexpr int kReplyHeaderMs = 60000;
// The server answers an upload or a restart only once it has taken it: its reply is not looked for before.
constexpr int kReplyWaitMs = 2000;
constexpr int kUploadPiece = 81920;
constexpr int kUploadSendBuffer = 1048576;
constexpr int kPieceAttempts = 3;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Sends the bytes, resuming where a short send stopped: at most `attempts` sends in all.
bool SendWithRetries(int socket, const char* data, int length, int attempts)
{
    int sent = 0;
    for (int attempt = 0; attempt < attempts && sent < length; ++attempt) {
        int n = sock::SendAll(socket, data + sent, length - sent, kControlSendMs);
        if (n < 0) {
            return false;
        }
        sent += n;
    }
    return sent == length;
}

}  // namespace

int QelTovarinAdapter::ManagerExchange(const CTBLQel& row, int32_t* error, const std::string& xml,
                                       const std::string* filePath, int64_t fileLength)
{
    const std::string display = row.GetDisplayName();
    const std::string address = row.GetConnectAddress();
    auto fail = [&](int& socket, int32_t code, const char* line) {
        SetQelError(error, code);
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::ManagerExchange"), 1, line, display.c_str());
        sock::Close(socket);
        return 0;
    };
    int socket = sock::Connect(address, m_members.controlPort, kCheckTimeoutMs);
    if (socket < 0) {
        return fail(socket, kQelErrorUnreachable, "ERROR - [%s] Error raised when try connect to qel.\r\n");
    }
    sock::Close(socket);
    socket = sock::Connect(address, m_members.controlPort, kControlConnectMs);
    if (socket < 0) {
        return fail(socket, kQelErrorNotConnected, "ERROR - [%s] Error raised when try connect to qel.\r\n");
    }
    if (filePath != nullptr) {
        const int size = kUploadSendBuffer;
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    unsigned char header[8];
    WriteManagerFrameHeader(header, static_cast<uint32_t>(xml.size()));
    if (sock::SendAll(socket, header, 8, kControlSendMs) != 8) {
        return fail(socket, kQelErrorSend, "ERROR - [%s] Error raised when try send header.\r\n");
    }
    const int xmlLength = static_cast<int>(xml.size());
    if (sock::SendAll(socket, xml.data(), xmlLength, kControlSendMs) != xmlLength) {
        return fail(socket, kQelErrorSend, "ERROR - [%s] Error raised when try send xml.\r\n");
    }
    if (filePath != nullptr) {
        // The file goes out piece by piece: it is never held whole.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filePath->c_str(), "rb"));
        if (!file) {
            return fail(socket, kQelErrorSend, "ERROR - [%s] Error raised when try open file.\r\n");
        }
        auto piece = std::make_unique<char[]>(kUploadPiece);
        int64_t sent = 0;
        while (sent < fileLength) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(kUploadPiece, fileLength - sent));
            const size_t got = std::fread(piece.get(), 1, want, file.get());
            if (got == 0) {
                break;
            }
            if (!SendWithRetries(socket, piece.get(), static_cast<int>(got), kPieceAttempts)) {
                WriteLog(ZEM_LOG_SITE("QelTovarinAdapter::UploadDNN"), "send failed\n");
                break;
            }
            sent += static_cast<int64_t>(got);
        }
        if (sent < fileLength) {
            return fail(socket, kQelErrorSend, "ERROR - [%s] Error raised when try send file.\r\n");
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kReplyWaitMs));
    uint32_t replyLength = 0;
    if (sock::RecvAll(socket, header, 8, 0, kReplyHeaderMs) != 8 || !ReadManagerFrameHeader(header, replyLength)) {
        return fail(socket, kQelErrorReplyFrame, "ERROR - [%s] Error raised when try receive header.\r\n");
    }
    // The reply is a short document; a longer one is refused rather than read.
    std::string reply(replyLength <= kMaxManagerReply ? replyLength : 0, '\0');
    if (replyLength > kMaxManagerReply ||
        sock::RecvAll(socket, reply.data(), static_cast<int>(replyLength), 0, kControlSendMs) !=
            static_cast<int>(replyLength)) {
        return fail(socket, kQelErrorReplyFrame, "ERROR - [%s] Error raised when try receive xml.\r\n");
    }
    sock::Close(socket);
    int code = 0;
    if (!ReadManagerReplyCode(reply, code)) {
        return fail(socket, kQelErrorBadXml, "ERROR - [%s] Error raised when try parse xml.\r\n");
    }
    if (code != 200 && !(filePath != nullptr && code == 415)) {
        WriteLog(ZEM_LOG_SITE("QelTovarinAdapter::ManagerExchange"), "rcv: [%s]\n", CutForLog(reply).c_str());
    }
    // 0 stands for failure, so a reply without a code counts as a code other than 200.
    return code != 0 ? code : -1;
}

bool QelTovarinAdapter::UploadDNN(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t* error,
                                  const std::string& path)
{
    SetQelError(error, kQelNoError);
    const int64_t length = GetFileLength(path);
    const std::string xml = FormatText("<ManagerAPI>\r\n\t<Command>dnn_data</Command>\r\n\t<Method>set</Method>\r\n\t"
                                       "<Req>\r\n\t\t<Action>upload</Action>\r\n\t\t<File>\r\n\t\t\t<Name>%s</Name>\r\n"
                                       "\t\t\t<Size>%lld</Size>\r\n\t\t</File>\r\n\t</Req>\r\n</ManagerAPI>\r\n",
                                       EscapeXmlText(GetFileNameOfPath(path)).c_str(),
                                       static_cast<long long>(length));
    const int code = ManagerExchange(row, error, Utf8ToAnsi(xml), &path, length);
    if (code == 200) {
        return true;
    }
    if (code != 0) {
        SetQelError(error, code == 415 ? kQelErrorUnsupportedMedia : kQelErrorReplyCode);
    }
    return false;
}

bool QelTovarinAdapter::RestartQEL(IQelConfigSource* /*store*/, const CTBLQel& row, int32_t* error)
{
    SetQelError(error, kQelNoError);
    const int code = ManagerExchange(row, error,
                                     "<ManagerAPI>\r\n\t<Command>program</Command>\r\n\t<Method>set</Method>\r\n\t<Req>"
                                     "\r\n\t\t<Action>restart</Action>\r\n\t</Req>\r\n</ManagerAPI>\r\n",
                                     nullptr, 0);
    if (code == 200) {
        return true;
    }
    if (code != 0) {
        SetQelError(error, kQelErrorReplyCode);
    }
    return false;
}
