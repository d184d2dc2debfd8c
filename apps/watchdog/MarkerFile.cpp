#include "watchdog/MarkerFile.h"

#include "core/FileUtil.h"
#include "core/StrList.h"
#include "core/TextUtil.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> SplitTextLines(std::string_view data)
{
    static constexpr size_t kMaxPiece = 8190;  // a buffer of 8191 characters holds this many and the zero byte
    std::string text;
    text.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            continue;
        }
        text += data[i];
    }
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        end = std::min(end, pos + kMaxPiece);
        std::string line = text.substr(pos, end - pos);
        pos = end;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        const size_t zero = line.find('\0');
        if (zero != std::string::npos) {
            line.resize(zero);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string data;
    if (!ReadFileData(path, data)) {
        return false;
    }
    lines = SplitTextLines(data);
    return true;
}

std::vector<std::string> SplitArguments(std::string_view line)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                args.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        args.push_back(std::move(current));
    }
    return args;
}

namespace {

std::atomic<MarkerOpenHook> g_markerOpenHook{nullptr};

// A marker holds a path, a line of arguments and a flag: far less than this.
constexpr size_t kMaxMarkerBytes = 64 * 1024;

}  // namespace

void SetMarkerOpenHook(MarkerOpenHook hook)
{
    g_markerOpenHook.store(hook);
}

bool IsTrustedMarker(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsTrustedMarkerFolder(const std::string& folder, std::string& why)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = "no folder";
        return false;
    }
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
        why = "others may write to it and it has no sticky bit";
        return false;
    }
    return true;
}

MarkerContent ReadMarkerFile(const std::string& path)
{
    MarkerContent content;
    if (MarkerOpenHook hook = g_markerOpenHook.load()) {
        hook(path);
    }
    std::string data;
    struct stat info {};
    const SmallFileRead read = ReadSmallFile(path, data, kMaxMarkerBytes, false, &info);
    if (read == SmallFileRead::Refused || (read == SmallFileRead::Read && !IsTrustedMarker(info))) {
        content.result = MarkerContent::Result::Refused;
        return content;
    }
    if (read != SmallFileRead::Read) {
        content.result = MarkerContent::Result::Unreadable;
        return content;
    }
    const std::vector<std::string> lines = SplitTextLines(data);
    if (lines.empty() || lines[0].empty()) {
        content.empty = true;
        return content;
    }
    content.program = lines[0];
    struct stat program {};
    if (stat(content.program.c_str(), &program) != 0 || S_ISDIR(program.st_mode)) {
        return content;
    }
    content.arguments.push_back(kRestartArgument);
    if (lines.size() > 1) {
        for (auto& arg : SplitArguments(lines[1])) {
            content.arguments.push_back(std::move(arg));
        }
    }
    content.hangCheck = lines.size() > 2 && std::atoi(lines[2].c_str()) > 0;
    content.result = MarkerContent::Result::Read;
    return content;
}

std::vector<std::string> FindFiles(const std::string& folder, const std::string& namePrefix)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (name.starts_with(namePrefix) && !entry.is_directory(typeError)) {
            files.push_back(AppendPath(folder, name));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

unsigned long MarkerProcessId(const std::string& fileName, bool* twoPieces)
{
    CStrList pieces;
    *twoPieces = pieces.Split(fileName, "_") >= 2;
    if (!*twoPieces) {
        return 0;
    }
    // The whole piece, within the range of process ids: "4294967297" must not wrap to the id of init.
    int64_t pid = 0;
    return ParseWholeNumber(pieces[1], pid, 1, INT32_MAX) ? static_cast<unsigned long>(pid) : 0;
}
