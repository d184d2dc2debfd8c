#include "watchdog/MarkerFile.h"

#include "core/FileUtil.h"
#include "core/StrList.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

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

MarkerContent ReadMarkerFile(const std::string& path)
{
    MarkerContent content;
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines)) {
        content.result = MarkerContent::Result::Unreadable;
        return content;
    }
    if (lines.empty() || lines[0].empty()) {
        content.empty = true;
        return content;
    }
    content.program = lines[0];
    struct stat info {};
    if (stat(content.program.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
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
    return std::strtoul(pieces[1].c_str(), nullptr, 10);
}
