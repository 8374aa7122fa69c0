#include "io/SafeFileWriter.h"

#include "io/FileStamp.h"
#include "io/PathNames.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace trellowind {

namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr const char* kStagingTag = ".trellowind-";

std::string encodePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString decodePath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

bool writeAll(int fd, const char* data, std::size_t size, int& errnum)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            errnum = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool pwriteAll(int fd, const char* data, std::size_t size, off_t offset, int& errnum)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            errnum = errno;
            return false;
        }
        data += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int openDirectory(const std::string& dir)
{
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A killed writer leaves its staging file behind; the next writer of the same file clears
// the ones whose process is gone.
void removeStaleStagingFiles(int dirFd, const std::string& base)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return;
    }
    const std::string prefix = "." + base + kStagingTag;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::closedir(d);
}

// The extended attributes a replaced file had: its ACL (system.posix_acl_access), its
// security label (SELinux), and the rest, so that whoever could read or write it still can
// and confined services such as the resolver may read it. Copied after the mode, which would
// otherwise change the ACL's mask. Nothing to do where there are none or they are not kept.
void carryExtendedAttributes(int fromFd, int toFd)
{
    std::vector<char> names(4096);
    ssize_t size = 0;
    for (;;) {
        size = ::flistxattr(fromFd, names.data(), names.size());
        if (size >= 0 || errno != ERANGE || names.size() > (std::size_t(1) << 20))
            break;
        names.resize(names.size() * 4);
    }
    if (size <= 0)
        return;
    std::vector<char> value(65536);
    for (ssize_t at = 0; at < size;) {
        const char* name = names.data() + at;
        at += ssize_t(std::strlen(name)) + 1;
        const ssize_t length = ::fgetxattr(fromFd, name, value.data(), value.size());
        if (length >= 0)
            (void)::fsetxattr(toFd, name, value.data(), std::size_t(length), 0);
    }
}

WriteFailure failureFor(int errnum)
{
    switch (errnum) {
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteFailure::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return WriteFailure::DiskFull;
    default:
        return WriteFailure::Other;
    }
}

} // namespace

SafeFileWriter::SafeFileWriter(QString targetPath, QString rescueDir)
    : m_targetPath(std::move(targetPath)), m_rescueDir(std::move(rescueDir))
{}

SafeFileWriter::SafeFileWriter(QString targetPath, QString rescueDir, WritePolicy policy)
    : m_targetPath(std::move(targetPath)), m_rescueDir(std::move(rescueDir)), m_policy(policy)
{}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

bool SafeFileWriter::fail(WriteFailure kind, int errnum, const std::string& path)
{
    m_error.kind = kind;
    m_error.path = decodePath(path);
    m_error.reason = QString::fromLocal8Bit(std::strerror(errnum));
    discard();
    return false;
}

bool SafeFileWriter::guardAllows()
{
    if (!m_policy.guard)
        return true;
    Status allowed = m_policy.guard->beforeReplace(m_target);
    if (allowed)
        return true;
    m_error = {WriteFailure::Refused, decodePath(m_target), allowed.error().message,
               allowed.error()};
    return false;
}

bool SafeFileWriter::beganWrite()
{
    if (m_policy.versions) {
        m_policy.versions->beginVersion(m_target);
        m_versionBegun = true;
    }
    return true;
}

void SafeFileWriter::keepReplacedVersion()
{
    // A rename refused by a bind mount falls back to the copy in place: the version is kept once.
    if (m_policy.versions && !m_versionKept)
        m_policy.versions->keepVersion(m_target);
    m_versionKept = true;
}

void SafeFileWriter::replacedTarget()
{
    if (m_policy.route)
        m_policy.route->replaced(m_target);
    if (m_policy.guard)
        m_policy.guard->afterReplace(m_target);
}

void SafeFileWriter::discard()
{
    if (m_versionBegun && !m_versionKept)
        m_policy.versions->abandonVersion();
    m_versionBegun = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_stagingName.empty()) {
        ::unlinkat(m_stagingDirFd, m_stagingName.c_str(), 0);
        m_stagingName.clear();
    }
    if (m_stagingDirFd >= 0 && m_stagingDirFd != m_dirFd)
        ::close(m_stagingDirFd);
    m_stagingDirFd = -1;
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
        m_dirFd = -1;
    }
}

bool SafeFileWriter::openStaging(int dirFd)
{
    removeStaleStagingFiles(dirFd, m_name);
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string prefix = "." + m_name + kStagingTag + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        // Created here and now, never through a link or over a file someone put in the way.
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_stagingDirFd = dirFd;
            m_stagingName = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool SafeFileWriter::open()
{
    discard();
    m_versionKept = false;
    m_synced = false;
    m_error = {};
    m_written = 0;
    m_used = 0;
    m_inFile = 0;
    m_writebackFrom = 0;
    m_stagedElsewhere = false;
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(m_bufferSize);
    const bool followLinks = m_policy.kind == FileKind::Hosts;
    m_target = followLinks ? resolvedPath(m_targetPath) : encodePath(m_targetPath);
    m_directory = dirName(m_target);
    m_name = baseName(m_target);
    if (m_name.empty() || m_name == "." || m_name == "..")
        return fail(WriteFailure::CannotCreate, EISDIR, m_target);
    m_dirFd = openDirectory(m_directory);
    if (m_dirFd < 0 && errno == ENOENT) {
        QDir().mkpath(decodePath(m_directory));
        m_dirFd = openDirectory(m_directory);
    }
    struct stat st = {};
    // Only a regular file is ever replaced: renaming over a device or a pipe (say /dev/null
    // given as the hosts file) would put a plain file in its place. A link in place of one of
    // the program's own files is not looked through: it is replaced like any other name.
    if (m_dirFd >= 0 && ::fstatat(m_dirFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return fail(WriteFailure::CannotCreate, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, m_target);
    if (!guardAllows()) {
        discard();
        return false;
    }
    m_routed = m_policy.route && m_policy.route->takes(m_target);
    m_routedText.clear();
    if (m_routed) {
        discard();
        return beganWrite();
    }
    if (m_dirFd < 0)
        return fail(WriteFailure::CannotCreate, errno, m_target);

    if (openStaging(m_dirFd))
        return beganWrite();
    const int err = errno;
    if (err != EACCES && err != EPERM && err != EROFS)
        return fail(WriteFailure::CannotCreate, err, m_target);
    // The directory is closed to us but the file may still be writable in place: stage the
    // text elsewhere first, so nothing is touched until all of it is known.
    if (::faccessat(m_dirFd, m_name.c_str(), W_OK, 0) != 0)
        return fail(WriteFailure::CannotCreate, errno == ENOENT ? err : errno, m_target);
    const std::string elsewhere =
        encodePath(m_rescueDir.isEmpty() ? QDir::tempPath() : QDir(m_rescueDir).absolutePath());
    QDir().mkpath(decodePath(elsewhere));
    const int elsewhereFd = openDirectory(elsewhere);
    if (elsewhereFd < 0 || !openStaging(elsewhereFd)) {
        const int errnum = errno;
        if (elsewhereFd >= 0)
            ::close(elsewhereFd);
        return fail(WriteFailure::CannotCreate, errnum, m_target);
    }
    m_stagedElsewhere = true;
    return beganWrite();
}

bool SafeFileWriter::flushBuffer()
{
    if (m_routed) {
        m_routedText.append(m_buffer.get(), m_used);
        m_used = 0;
        return true;
    }
    int errnum = 0;
    if (!writeAll(m_fd, m_buffer.get(), m_used, errnum))
        return fail(failureFor(errnum), errnum, m_target);
    wrote(m_used);
    m_used = 0;
    return true;
}

void SafeFileWriter::wrote(std::size_t bytes)
{
    m_inFile += bytes;
    // Start writing what is there to the disk now, in the background: the sync at the end
    // then waits for the last few megabytes, not for all of a large file. Only a hint, so
    // a failure here is left to that sync to find.
    if (m_durable && m_inFile - m_writebackFrom >= kWritebackStep) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_writebackFrom),
                          static_cast<off_t>(m_inFile - m_writebackFrom), SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = m_inFile;
    }
}

bool SafeFileWriter::writeThrough(std::string_view bytes)
{
    if (m_fd < 0 && !m_routed)
        return false;
    if (!flushBuffer())
        return false;
    m_written += bytes.size();
    if (bytes.size() >= m_bufferSize && m_routed) {
        m_routedText.append(bytes);
        return true;
    }
    if (bytes.size() >= m_bufferSize) {
        int errnum = 0;
        if (!writeAll(m_fd, bytes.data(), bytes.size(), errnum))
            return fail(failureFor(errnum), errnum, m_target);
        wrote(bytes.size());
        return true;
    }
    std::memcpy(m_buffer.get(), bytes.data(), bytes.size());
    m_used = bytes.size();
    return true;
}

bool SafeFileWriter::endsLine()
{
    if (m_written == 0)
        return true;
    char last = '\n';
    if (m_used > 0)
        last = m_buffer[m_used - 1];
    else if (m_routed)
        last = m_routedText.back();
    else if (::pread(m_fd, &last, 1, static_cast<off_t>(m_inFile - 1)) != 1)
        last = '\n'; // the final sync reports a file that cannot be read back
    return last == '\n' || last == '\r';
}

bool SafeFileWriter::writeKeptPart()
{
    if (!m_policy.kept || (m_fd < 0 && !m_routed))
        return true;
    // Read now, after the guard allowed the write: the part goes back as the file holds it.
    const Result<std::string> tail = m_policy.kept->tail(m_target, endsLine());
    if (!tail) {
        m_error = {WriteFailure::Refused, decodePath(m_target), tail.error().message, tail.error()};
        m_routed = false;
        m_routedText = {};
        discard();
        return false;
    }
    return write(*tail);
}

namespace {

// Whether the regular file at `path` holds exactly `size` bytes, the same as `ours` reads from
// each offset. A file of another size is told apart without a byte read.
template <typename ReadOurs>
bool fileHolds(const std::string& path, std::uint64_t size, ReadOurs&& ours)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) == size;
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::vector<char> theirs(same ? kPiece : 0);
    std::vector<char> mine(same ? kPiece : 0);
    for (std::uint64_t at = 0; same && at < size; at += kPiece) {
        const auto n = std::size_t(std::min<std::uint64_t>(kPiece, size - at));
        same = ::pread(fd, theirs.data(), n, off_t(at)) == ssize_t(n) && ours(at, mine.data(), n) &&
               std::memcmp(theirs.data(), mine.data(), n) == 0;
    }
    ::close(fd);
    return same;
}

} // namespace

bool SafeFileWriter::leftUnchanged()
{
    // Only the hosts file: a write of it that changes nothing must not touch it, nor keep a
    // version of it in the history.
    if (m_policy.kind != FileKind::Hosts)
        return false;
    bool same = false;
    if (m_routed) {
        same = fileHolds(m_target, m_routedText.size(),
                         [this](std::uint64_t at, char* into, std::size_t n) {
                             std::memcpy(into, m_routedText.data() + at, n);
                             return true;
                         });
    } else {
        same = fileHolds(m_target, m_inFile, [this](std::uint64_t at, char* into, std::size_t n) {
            return ::pread(m_fd, into, n, off_t(at)) == ssize_t(n);
        });
    }
    if (!same)
        return false;
    m_routed = false;
    m_routedText = {};
    discard();
    // The file holds what this process would have written: it reads as this process's own.
    if (m_policy.guard)
        m_policy.guard->afterReplace(m_target);
    return true;
}

bool SafeFileWriter::commit()
{
    if (!writeKeptPart())
        return false;
    if (m_routed) {
        flushBuffer();
        if (leftUnchanged())
            return true;
        m_routed = false;
        keepReplacedVersion();
        const Status replaced = m_policy.route->replace(m_target, m_routedText);
        m_routedText = {};
        if (replaced.ok()) {
            if (m_policy.guard)
                m_policy.guard->afterReplace(m_target);
            return true;
        }
        m_error = {WriteFailure::Other, decodePath(m_target), replaced.error().message,
                   replaced.error()};
        return false;
    }
    if (m_fd < 0)
        return false;
    if (!flushBuffer())
        return false;
    if (leftUnchanged())
        return true;
    const bool synced = m_synced && m_syncedTo == m_inFile;
    if (m_durable && !synced && ::fsync(m_fd) != 0)
        return fail(failureFor(errno), errno, m_target);
    if (m_stagedElsewhere)
        return replaceInPlace();

    // The old file's mode, owner and attributes, read through the file itself: a link in place
    // of one of the program's own files has none to give.
    const int old = ::openat(m_dirFd, m_name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st = {};
    if (old >= 0 && ::fstat(old, &st) == 0 && S_ISREG(st.st_mode)) {
        // Only root may give a file away; anyone else keeps their own ownership.
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) {
            const int errnum = errno;
            ::close(old);
            return fail(failureFor(errnum), errnum, m_target);
        }
        ::fchmod(m_fd, st.st_mode & 07777);
        carryExtendedAttributes(old, m_fd);
    } else {
        // Every process reads the hosts file, whatever the mask of the one that made it.
        ::fchmod(m_fd,
                 m_policy.kind == FileKind::Hosts ? mode_t(0644) : mode_t(0666 & ~currentUmask()));
    }
    if (old >= 0)
        ::close(old);
    // Asked again at the last moment: a large file takes a while to write, and another program
    // may have changed the target meanwhile.
    if (!guardAllows()) {
        discard();
        return false;
    }
    keepReplacedVersion();
    if (::renameat(m_dirFd, m_stagingName.c_str(), m_dirFd, m_name.c_str()) == 0) {
        m_stagingName.clear();
        if (m_durable)
            ::fsync(m_dirFd);
        discard();
        replacedTarget();
        return true;
    }
    const int err = errno;
    // A bind-mounted file (as /etc/hosts is in containers) cannot be renamed over.
    if (err == EBUSY || err == EXDEV)
        return replaceInPlace();
    return fail(WriteFailure::CannotCreate, err, m_target);
}

bool SafeFileWriter::sync()
{
    if (m_routed)
        return true;
    if (m_fd < 0 || !flushBuffer())
        return false;
    if (m_durable && ::fsync(m_fd) != 0)
        return fail(failureFor(errno), errno, m_target);
    m_synced = true;
    m_syncedTo = m_inFile;
    return true;
}

bool SafeFileWriter::replaceInPlace()
{
    const int target = ::openat(m_dirFd, m_name.c_str(),
                                O_RDWR | O_NOCTTY | O_CLOEXEC |
                                    (m_policy.kind == FileKind::Hosts ? 0 : O_NOFOLLOW));
    if (target < 0)
        return fail(WriteFailure::CannotCreate, errno, m_target);
    auto closeAndFail = [&](WriteFailure kind, int errnum) {
        ::close(target);
        return fail(kind, errnum, m_target);
    };

    struct stat st = {};
    if (::fstat(target, &st) != 0)
        return closeAndFail(failureFor(errno), errno);
    if (!S_ISREG(st.st_mode))
        return closeAndFail(WriteFailure::CannotCreate, EINVAL);
    std::string old(static_cast<std::size_t>(st.st_size), '\0');
    {
        std::size_t got = 0;
        while (got < old.size()) {
            const ssize_t n = ::pread(target, old.data() + got, old.size() - got, off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return closeAndFail(WriteFailure::Other, n < 0 ? errno : EIO);
            got += std::size_t(n);
        }
    }

    const QString rescueDir = m_rescueDir.isEmpty() ? QDir::tempPath() : m_rescueDir;
    const QString rescuePath =
        QDir(rescueDir).filePath(QString::fromLocal8Bit(m_name) + u".before-save"_qs);
    // The rescue copy may sit in a shared directory such as /tmp: a link planted under its
    // name is replaced, never followed.
    SafeFileWriter rescue(rescuePath);
    if (!(rescue.open() && rescue.write(old) && rescue.commit()))
        return closeAndFail(WriteFailure::Other, EIO);
    m_rescuedCopy = rescuePath;

    // The copy over the old bytes cannot be taken back by a rename: the last look for another
    // program's change comes right before it.
    if (!guardAllows()) {
        ::close(target);
        discard();
        return false;
    }
    keepReplacedVersion();
    const auto newSize = static_cast<off_t>(m_written);
    if (newSize > st.st_size) {
        const int rc = ::posix_fallocate(target, 0, newSize);
        // A reservation that failed half way has already grown the file: give it back.
        if (rc != 0 && ::ftruncate(target, st.st_size) != 0)
            return closeAndFail(failureFor(errno), errno);
        if (rc == ENOSPC || rc == EDQUOT || rc == EFBIG)
            return closeAndFail(WriteFailure::DiskFull, rc);
        if (rc != 0) {
            struct statvfs vfs = {};
            if (::fstatvfs(target, &vfs) == 0 &&
                static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize <
                    static_cast<unsigned long long>(newSize - st.st_size))
                return closeAndFail(WriteFailure::DiskFull, ENOSPC);
        }
    }

    int errnum = 0;
    bool ok = true;
    std::string chunk(kChunk, '\0');
    off_t offset = 0;
    while (ok && offset < newSize) {
        const ssize_t n = ::pread(m_fd, chunk.data(), chunk.size(), offset);
        if (n <= 0) {
            errnum = n < 0 ? errno : EIO;
            ok = false;
            break;
        }
        ok = pwriteAll(target, chunk.data(), static_cast<std::size_t>(n), offset, errnum);
        offset += n;
    }
    if (ok && ::ftruncate(target, newSize) != 0) {
        errnum = errno;
        ok = false;
    }
    if (ok && ::fsync(target) != 0) {
        errnum = errno;
        ok = false;
    }
    if (!ok) {
        // Put the old text back; it also stays in the rescue copy.
        int ignored = 0;
        if (pwriteAll(target, old.data(), old.size(), 0, ignored) &&
            ::ftruncate(target, static_cast<off_t>(old.size())) == 0)
            ::fsync(target);
        return closeAndFail(failureFor(errnum), errnum);
    }
    ::close(target);
    discard();
    replacedTarget();
    return true;
}

Status writeFileSafely(const QString& path, std::string_view bytes, const QString& rescueDir,
                       const WritePolicy& policy)
{
    SafeFileWriter writer(path, rescueDir, policy);
    if (writer.open() && writer.write(bytes) && writer.commit())
        return {};
    return writeErrorToError(writer.error());
}

bool openOwnFileForWriting(QFile& file, const QString& path)
{
    const std::string native = encodePath(path);
    // A link under the name is taken away, not written through; one put back in the meantime
    // makes the open fail.
    struct stat link = {};
    if (::lstat(native.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        ::unlink(native.c_str());
    const int fd =
        ::open(native.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    ::fcntl(fd, F_SETFL, 0);
    return file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

QString ioErrorMessage(const WriteError& error)
{
    switch (error.kind) {
    case WriteFailure::AccessDenied:
        return u"File access denied"_qs;
    case WriteFailure::DiskFull:
        return u"Disk full"_qs;
    case WriteFailure::CannotCreate:
        return u"Cannot create file "_qs + error.path;
    case WriteFailure::None:
    case WriteFailure::Refused:
    case WriteFailure::Other:
        break;
    }
    return error.reason;
}

Error writeErrorToError(const WriteError& error)
{
    if (error.refusal)
        return *error.refusal;
    return makeError(ioErrorMessage(error), error.kind == WriteFailure::DiskFull
                                                ? ErrorKind::DiskFull
                                                : ErrorKind::Failed);
}

} // namespace trellowind
