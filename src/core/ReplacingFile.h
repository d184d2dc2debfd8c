#pragma once
// The one way a file is replaced whole. The bytes go to a temporary file beside the final name, are flushed to
// disk, and the temporary file is then renamed over the name and the folder flushed, so that a crash or a failed
// write at any moment leaves either the old file whole or the new one, never a mixture, and no temporary file.
//
// A link at the name is replaced, not followed. The temporary name is made only if nothing has it (never through
// a link) and is drawn at random, so a name guessed in a shared folder gets nobody else's file written or
// replaced; it is the final name cut short where needed, so that every name the file system takes can be saved.
// The finished file never takes set-uid or set-gid bits, nor the permissions of a file another user owned.

#include <string>
#include <string_view>

class CReplacingFile {
public:
    // Who may read the written file.
    enum class Access {
        Kept,       // as the replaced file when it was this user's own regular file; else as a new file (the umask)
        OwnerOnly,  // its owner only (0600), whatever was there; never readable by others, not even for a moment
        OwnerProgram,  // a program its owner only may read, write and run (0700), as OwnerOnly otherwise
    };

    explicit CReplacingFile(std::string path, Access access = Access::Kept);
    // Removes the temporary file unless it was put in place.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Makes the temporary file in the target's folder.
    bool Open();
    // A name under which another writer opens this very file (not whatever has its name by then).
    std::string WriterPath() const;
    bool Write(std::string_view bytes);
    // Flushes and closes the written file, gives it its permissions, puts it in place over whatever had the name
    // and flushes the folder.
    bool Commit();
    // The same, but only when nothing has the name: false with EEXIST when something has (the file is dropped).
    bool CommitIfAbsent();
    // The system's error number of the step that failed (0 while none did).
    int GetError() const { return m_error; }

    // The whole file in one call (Open, Write, Commit); `error`, when given, gets the system's error number.
    static bool Replace(const std::string& path, std::string_view bytes, Access access = Access::Kept,
                        int* error = nullptr);

    // For tests: called with the temporary file's path once it is written and flushed, before it is put in place.
    using BeforeRenameHook = void (*)(const std::string& temporaryPath);
    static void SetBeforeRenameHook(BeforeRenameHook hook);

private:
    bool Fail(int error);
    bool Finish(bool replace);
    void Discard();

    std::string m_path;
    Access m_access;
    std::string m_name;  // the final name within its folder
    std::string m_temp;  // the temporary name within the same folder
    int m_folderFd = -1;
    int m_fd = -1;
    int m_error = 0;
};
