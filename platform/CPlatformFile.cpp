#include "CPlatformFile.h"

#include "CPlatformError.h"
#include "CPlatformGuid.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool StatPath(const std::string& path, struct stat& st)
{
    return ::stat(CPlatformFile::NativePath(path).c_str(), &st) == 0;
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Writes all bytes, retrying short writes and interrupted calls.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string CPlatformFile::NativePath(const std::string& path)
{
    std::string native = path;
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

bool CPlatformFile::Exists(const std::string& path)
{
    struct stat st;
    return StatPath(path, st);
}

bool CPlatformFile::IsDirectory(const std::string& path)
{
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool CPlatformFile::CanRead(const std::string& path, std::string* error)
{
    const std::string native = NativePath(path);
    // A folder opens for reading on this system but gives no bytes.
    if (IsDirectory(native)) {
        SetError(error, CPlatformError::Text("cannot read " + native, EISDIR));
        return false;
    }
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, CPlatformError::Last("cannot open " + native));
        return false;
    }
    ::close(fd);
    return true;
}

bool CPlatformFile::IsRegularFile(const std::string& path)
{
    struct stat st;
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool CPlatformFile::CreateDirectory(const std::string& path, std::string* error)
{
    const std::string native = NativePath(path);
    if (::mkdir(native.c_str(), 0777) != 0) {
        SetError(error, CPlatformError::Last("cannot create folder " + native));
        return false;
    }
    return true;
}

bool CPlatformFile::ReadFile(const std::string& path, std::string& bytes, std::string* error)
{
    return ReadFileStart(path, std::string::npos, bytes, nullptr, error);
}

bool CPlatformFile::ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& bytes, bool* whole,
                                  std::string* error)
{
    bytes.clear();
    if (whole)
        *whole = false;
    const std::string native = NativePath(path);
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, CPlatformError::Last("cannot open " + native));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetError(error, CPlatformError::Text("cannot read " + native, EISDIR));
        return false;
    }
    std::vector<char> chunk(64 * 1024);
    // One byte past the limit tells a file of exactly `maxBytes` from a longer one.
    const std::size_t limit = maxBytes == std::string::npos ? maxBytes : maxBytes + 1;
    while (bytes.size() < limit) {
        ssize_t n = ::read(fd, chunk.data(), std::min(chunk.size(), limit - bytes.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            bytes.clear();
            SetError(error, CPlatformError::Text("cannot read " + native, err));
            return false;
        }
        if (n == 0)
            break;
        bytes.append(chunk.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    if (whole)
        *whole = bytes.size() <= maxBytes;
    if (bytes.size() > maxBytes)
        bytes.resize(maxBytes);
    return true;
}

bool CPlatformFile::WriteFileAtomic(const std::string& path, const std::string& bytes,
                                    std::string* error)
{
    CAtomicFileWriter writer;
    return writer.Open(path, error) && writer.Write(bytes, error) && writer.Commit(error);
}

CAtomicFileWriter::~CAtomicFileWriter()
{
    Abandon();
}

void CAtomicFileWriter::Abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
}

bool CAtomicFileWriter::Open(const std::string& path, std::string* error)
{
    Abandon();
    std::string target = CPlatformFile::NativePath(path);
    // A link stays a link: the rename replaces the file it points to.
    struct stat lst;
    if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved))
            target = resolved;
    }
    struct stat st;
    bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        SetError(error, "cannot write " + target + ": not a regular file");
        return false;
    }
    // The rename needs rights on the folder only; a file its owner made read-only stays as it is.
    if (existed && ::access(target.c_str(), W_OK) != 0) {
        SetError(error, CPlatformError::Last("cannot write " + target));
        return false;
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = target + ".tmp-" + CPlatformGuid::NewGuidText().substr(0, 8);
        // 0666 lets the umask decide the bits of a new file, as for any created file.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        SetError(error, CPlatformError::Last("cannot create temporary file " + temp));
        return false;
    }
    m_fd = fd;
    m_strTemp = temp;
    m_strTarget = target;
    if (existed) {
        // The new file takes the old one's place: same owner (where allowed) and same bits.
        // Only a privileged process may give a file away; for others this fails harmlessly.
        const int ownerKept = ::fchown(fd, st.st_uid, st.st_gid);
        (void)ownerKept;
        if (::fchmod(fd, st.st_mode & 07777) != 0) {
            const int err = errno;
            Abandon();
            SetError(error, CPlatformError::Text("cannot set permissions of " + temp, err));
            return false;
        }
    }
    return true;
}

bool CAtomicFileWriter::Write(const std::string& bytes, std::string* error)
{
    if (m_fd < 0) {
        SetError(error, "the file is not open for writing");
        return false;
    }
    if (!WriteAll(m_fd, bytes.data(), bytes.size())) {
        const int err = errno;
        const std::string temp = m_strTemp;
        Abandon();
        SetError(error, CPlatformError::Text("cannot write " + temp, err));
        return false;
    }
    return true;
}

bool CAtomicFileWriter::Commit(std::string* error)
{
    if (m_fd < 0) {
        SetError(error, "the file is not open for writing");
        return false;
    }
    const std::string temp = m_strTemp;
    if (::fsync(m_fd) != 0) {
        const int err = errno;
        Abandon();
        SetError(error, CPlatformError::Text("cannot flush " + temp, err));
        return false;
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) {
        const int err = errno;
        Abandon();
        SetError(error, CPlatformError::Text("cannot close " + temp, err));
        return false;
    }
    if (::rename(temp.c_str(), m_strTarget.c_str()) != 0) {
        const int err = errno;
        Abandon();
        SetError(error, CPlatformError::Text("cannot replace " + m_strTarget, err));
        return false;
    }
    m_strTemp.clear();
    // Make the rename itself durable; the data is already safe, so a failure here is no error.
    const size_t slash = m_strTarget.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : m_strTarget.substr(0, slash));
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::string CPlatformFile::ExecutablePath()
{
    std::vector<char> buffer(5120);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        // The path filled the buffer and may have been cut: try a bigger one.
        buffer.resize(buffer.size() * 2);
        if (buffer.size() > (1u << 20))
            return std::string();
    }
}

std::string CPlatformFile::GetEnv(const char* name)
{
    if (!name)
        return std::string();
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

CAppendFile::~CAppendFile()
{
    Close();
}

bool CAppendFile::Open(const std::string& path, std::string* error)
{
    Close();
    const std::string native = CPlatformFile::NativePath(path);
    m_fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        SetError(error, CPlatformError::Last("cannot open " + native));
        return false;
    }
    return true;
}

void CAppendFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CAppendFile::Append(const char* data, size_t size)
{
    if (m_fd < 0 || (size > 0 && !data))
        return false;
    // O_APPEND puts every write at the end, also when another process appends too.
    return WriteAll(m_fd, data, size);
}
