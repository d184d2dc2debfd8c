#pragma once
// Writing and keeping the files of the Setting folder.
//
// Every file is replaced whole through CReplacingFile, so a crash or a failed write at any moment leaves either
// the old file or the new one, never a mixture. Files that hold secrets are created readable by their owner only.

#include <string>
#include <string_view>

class CXmlCfg;

// Whether a written file may be read by others than its owner.
enum class LocalFileAccess {
    Shared,     // the old file's permissions when it was this user's own, else a new file's (the umask)
    OwnerOnly,  // 0600 whatever the old file had
};

// Replaces the file with the bytes. False, with one log line naming the file, when it cannot be written; the
// old file is then left as it was.
bool WriteLocalFile(const std::string& path, std::string_view bytes,
                    LocalFileAccess access = LocalFileAccess::Shared);

// The document as UTF-8 XML with a declaration (the same text CXmlCfg::ToXml2 writes), through WriteLocalFile.
bool WriteCfgFile(const CXmlCfg& document, const std::string& path,
                  LocalFileAccess access = LocalFileAccess::Shared);

// A file that exists but could not be read or parsed is moved aside to "<path>.bad" (replacing an older one),
// so that the defaults written in its place later lose nothing, with one log line naming both. Nothing for a
// missing path. True when a file was moved.
bool KeepUnreadableFile(const std::string& path);

// For tests: called with the temporary file's path after it is written and flushed and before it is renamed.
using LocalFileRenameHook = void (*)(const std::string& temporaryPath);
void SetLocalFileRenameHook(LocalFileRenameHook hook);
