#pragma once

#include "common/Result.h"
#include "io/WritePolicy.h"

#include <cstring>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace trellowind {

// Why a write failed, so callers can word the message the way their command reports it.
enum class WriteFailure
{
    None,
    CannotCreate,
    AccessDenied,
    DiskFull,
    Refused, // the write guard said no; the reason says why
    Other
};

struct WriteError
{
    WriteFailure kind = WriteFailure::Other;
    QString path;
    QString reason; // the system's words, for logs and for texts that carry them
    // The write guard's or the file route's own error, kept whole, kind included.
    std::optional<Error> refusal;
};

// Writes a file so that it is never seen half-written: the new text goes to a staging file in
// the target's directory, is synced, takes over the old file's mode, owner and extended
// attributes (ACLs, security label), and is renamed over the target. The directory is opened
// once and every name is taken relative to it, so no component of the path can be swapped
// while the file is written.
//
// A write of the hosts file whose text is the file's own, byte for byte, replaces nothing: the
// file keeps its time and no version is kept of it.
//
// Where renaming cannot work (the file is a bind mount, or its directory is not writable) the
// text is written in place, but only after the old content is copied to `rescueDir` and the
// file has been grown to the new size, so a full disk fails before any old byte is touched.
class SafeFileWriter
{
public:
    // One of the program's own files.
    explicit SafeFileWriter(QString targetPath, QString rescueDir = {});
    // A file written under `policy`: the hosts file's checks and route are given here, by
    // whoever writes it, so a call that may ask the person or escalate shows it.
    SafeFileWriter(QString targetPath, QString rescueDir, WritePolicy policy);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // A scratch file that is deleted right after use need not reach the disk.
    void setDurable(bool durable) { m_durable = durable; }
    // Before open(): a writer beside a command that holds a whole table (a kept version's)
    // gathers less at a time.
    void setBufferSize(std::size_t bytes) { m_bufferSize = bytes; }

    bool open();
    // Inline for the common case, a short piece that fits the buffer: a large file is
    // written a few pieces per line.
    bool write(std::string_view bytes)
    {
        if ((m_fd >= 0 || m_routed) && bytes.size() < m_bufferSize - m_used) {
            if (!bytes.empty()) // an empty view may have no data at all
                std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
            m_used += bytes.size();
            m_written += bytes.size();
            return true;
        }
        return writeThrough(bytes);
    }
    bool commit();
    // Puts what was written so far on the disk now, so that a commit right after has only the
    // rename left to wait for.
    bool sync();

    const WriteError& error() const { return m_error; }
    // Where the old content was kept by the last in-place write, empty when none was needed.
    const QString& rescuedCopy() const { return m_rescuedCopy; }

private:
    // A version is kept beside the hosts file's write, through a writer of its own: each
    // buffer adds to the peak beside the whole table, and a quarter of a megabyte already
    // makes every write call a large one.
    static constexpr std::size_t kBufferSize = std::size_t(256) << 10;

    static constexpr std::size_t kWritebackStep = std::size_t(8) << 20;

    bool writeThrough(std::string_view bytes);
    void wrote(std::size_t bytes);
    bool flushBuffer();
    bool fail(WriteFailure kind, int errnum, const std::string& path);
    // Asks the policy's guard whether the target may be replaced now.
    bool guardAllows();
    // Writes the policy's kept part after the text given, before anything is replaced.
    bool writeKeptPart();
    bool endsLine();
    // Tells the policy's version keeper that the write began, once the file is open.
    bool beganWrite();
    // Tells the policy's version keeper, after the last look of the guard, what is replaced.
    void keepReplacedVersion();
    void replacedTarget();
    bool openStaging(int dirFd);
    bool replaceInPlace();
    void discard();
    // When the hosts file already holds exactly what was written: nothing is replaced, the
    // staged text is dropped, and true comes back.
    bool leftUnchanged();

    QString m_targetPath;
    QString m_rescueDir;
    std::string m_target;      // resolved through symbolic links
    std::string m_directory;   // the target's directory
    std::string m_name;        // the target's name in its directory
    int m_dirFd = -1;          // the target's directory, opened once
    int m_stagingDirFd = -1;   // where the staging file is: m_dirFd, or a directory elsewhere
    std::string m_stagingName; // the staging file's name there
    int m_fd = -1;
    bool m_stagedElsewhere = false;
    bool m_durable = true;
    WritePolicy m_policy;
    bool m_routed = false; // handed to the file route at commit
    bool m_versionBegun = false;
    bool m_versionKept = false;
    std::string m_routedText; // what the route is given
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_bufferSize = kBufferSize;
    std::size_t m_used = 0;
    std::uint64_t m_inFile = 0;        // bytes handed to the staging file
    std::uint64_t m_writebackFrom = 0; // where the disk writes not yet started begin
    std::uint64_t m_syncedTo = 0;      // what sync() put on the disk
    bool m_synced = false;
    std::uint64_t m_written = 0;
    WriteError m_error;
    QString m_rescuedCopy;
};

// Whole-file helpers over SafeFileWriter.
Status writeFileSafely(const QString& path, std::string_view bytes, const QString& rescueDir = {},
                       const WritePolicy& policy = {});

// Opens one of the program's own files for writing from the start (the download's archive): a
// symbolic link in its place is removed, never followed. False with errno set on failure.
bool openOwnFileForWriting(QFile& file, const QString& path);

// The message a failed write reports: "File access denied", "Disk full", or the
// system's text.
QString ioErrorMessage(const WriteError& error);
// A failed write as the core's error: the refusal as it was given, or ioErrorMessage() with
// its kind (disk full, or failed).
Error writeErrorToError(const WriteError& error);

} // namespace trellowind
