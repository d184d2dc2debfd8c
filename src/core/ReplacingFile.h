#pragma once
// A file written beside its final name and put in place only when complete: a failed write leaves whatever
// file was there before, and never a part of the new one. Its temporary name is drawn at random and the file
// is made only if nothing has that name (no link is ever followed), so a name guessed in a shared folder gets
// nobody else's file written or replaced; the finished file takes the permissions of the file it replaces.

#include <string>
#include <string_view>

class CReplacingFile {
public:
    explicit CReplacingFile(std::string path);
    // Removes the temporary file unless it was put in place.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Makes the temporary file in the target's folder.
    bool Open();
    // A name under which another writer opens this very file (not whatever has its name by then).
    std::string WriterPath() const;
    bool Write(std::string_view bytes);
    // Flushes and closes the written file, gives it the replaced file's permissions and puts it in place.
    bool Commit();
    // The system's error number of the step that failed (0 while none did).
    int GetError() const { return m_error; }

private:
    bool Fail();

    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
    int m_error = 0;
    bool m_done = false;
};
