// File-system access for the rest of the program. Paths may be written with "\" or "/"
// as separator (the program's own paths mix both, and "//" doubles); every function turns
// each backslash into "/" before it asks the operating system, so "dir\sub" names a folder.
// All functions are thread-safe and keep no state.
#pragma once
#include <cstdint>
#include <string>

class CPlatformFile {
public:
    // The path as the operating system should see it: every '\' replaced by '/'.
    static std::string NativePath(const std::string& path);

    static bool Exists(const std::string& path);       // anything at that path
    static bool IsDirectory(const std::string& path);  // a directory (links followed)
    static bool IsRegularFile(const std::string& path);

    // Creates one folder level (the parent must exist). False when it could not be made
    // or already exists; `error` (when given) then says why.
    static bool CreateDirectory(const std::string& path, std::string* error = nullptr);

    // True when `path` is a file that can be opened for reading; else false, with the reason
    // in `error` (when given). Reads nothing.
    static bool CanRead(const std::string& path, std::string* error = nullptr);

    // Reads the whole file. False (and `bytes` emptied) when it cannot be read.
    static bool ReadFile(const std::string& path, std::string& bytes, std::string* error = nullptr);
    // Reads the first `maxBytes` bytes of the file (all of it when it is shorter); `whole`
    // (when given) tells whether that was the whole file. False as ReadFile.
    static bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& bytes,
                              bool* whole = nullptr, std::string* error = nullptr);

    // Replaces the file's contents with `bytes` through a temporary file in the same folder
    // and a rename, so readers see the old or the new file, never a partial one. False
    // when any step fails (a file the caller may not write included); the old file is then
    // untouched.
    static bool WriteFileAtomic(const std::string& path, const std::string& bytes,
                                std::string* error = nullptr);

    // Full path of the running executable; empty when it cannot be found.
    static std::string ExecutablePath();

    // The value of an environment variable, or empty when unset.
    static std::string GetEnv(const char* name);
};

// A file written in parts that replaces the file at its path only when it is complete:
// the parts go to a temporary file in the same folder, and Commit renames it into place,
// so readers see the old or the new file, never a partial one. A writer destroyed before
// Commit (a failed or stopped export) removes its temporary file and leaves the old file as
// it was. Not thread-safe by itself.
class CAtomicFileWriter {
public:
    CAtomicFileWriter() = default;
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // Starts the file that will replace `path`. False with the reason (the path is no
    // regular file, the caller may not write it, the folder takes no new file).
    bool Open(const std::string& path, std::string* error = nullptr);
    // Appends bytes. False with the reason (the disk is full ...); the writer is then done.
    bool Write(const std::string& bytes, std::string* error = nullptr);
    // Flushes the file to disk and renames it into place. False with the reason; the old
    // file is then untouched.
    bool Commit(std::string* error = nullptr);

private:
    void Abandon();

    int m_fd = -1;
    std::string m_strTarget;
    std::string m_strTemp;
};

// A file opened for appending (the day log). Other processes may read it while it is open.
// Not thread-safe by itself: the owner serialises calls.
class CAppendFile {
public:
    CAppendFile() = default;
    ~CAppendFile();
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    // Opens (creating when missing, never truncating). False when it cannot.
    bool Open(const std::string& path, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Moves to the end and writes all bytes in one write call. False on failure.
    bool Append(const char* data, size_t size);

private:
    int m_fd = -1;
};
