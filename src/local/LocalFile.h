#pragma once
// Writing and keeping the files of the Setting folder.
//
// Every file is replaced whole: the bytes go to a temporary file beside it ("<path>.XXXXXX.tmp"), are flushed
// to disk, and the temporary file is then renamed over the old one, so a crash at any moment leaves either the
// old file or the new one, never a mixture. Files that hold secrets are created readable by their owner only.

#include <string>
#include <string_view>

class CXmlCfg;

// Whether a written file may be read by others than its owner.
enum class LocalFileAccess {
    Shared,     // the old file's permissions, or 0644 for a new file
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
