#include "helper/HelperRequests.h"

#include "io/FileStamp.h"
#include "io/SafeFileWriter.h"

#include <cerrno>
#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace trellowind {

bool readLimited(std::FILE* input, qint64 limit, QByteArray& out)
{
    out.clear();
    char block[65536];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, input);
        if (got == 0)
            return std::feof(input) != 0;
        if (out.size() + qint64(got) > limit)
            return false;
        out.append(block, qsizetype(got));
    }
}

namespace {

const QString kChangedText =
    u"The hosts file was changed by another program since Trellowind "
    "read it; it was not overwritten. Reload it and make the change again."_qs;

bool identify(const QString& path, HostsSeen& seen)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // A missing file is the empty one; it has no identity to keep.
        seen.device = seen.inode = 0;
        seen.size = seen.changedNs = -1;
        return errno == ENOENT;
    }
    seen.device = quint64(st.st_dev);
    seen.inode = quint64(st.st_ino);
    seen.size = qint64(st.st_size);
    seen.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool sameFile(const HostsSeen& a, const HostsSeen& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.changedNs == b.changedNs;
}

// Refuses the replacement of the hosts file once it is no longer the file that was checked,
// unless what is there now still has the checked content (rewritten unchanged).
class UnchangedSince : public WriteGuard
{
public:
    UnchangedSince(const HelperLimits& limits, const HostsSeen& seen)
        : m_target(resolvedPath(limits.hostsPath)), m_path(limits.hostsPath), m_seen(seen)
    {}

    Status beforeReplace(const std::string& target) override
    {
        if (target != m_target)
            return {};
        HostsSeen now;
        if (identify(m_path, now) && sameFile(now, m_seen))
            return {};
        if (contentChecksum(m_path) != m_seen.checksum || !identify(m_path, now))
            return makeError(kChangedText, ErrorKind::Refused);
        now.checksum = m_seen.checksum;
        m_seen = now;
        return {};
    }
    void afterReplace(const std::string&) override {}

private:
    std::string m_target;
    QString m_path;
    HostsSeen m_seen;
};

} // namespace

Result<HostsSeen> checkHosts(const HelperLimits& limits, const QByteArray& expectedChecksum)
{
    HostsSeen seen;
    seen.checksum = expectedChecksum.toLower();
    HostsSeen after;
    // Taken on both sides of the checksum, so a change while it is computed is seen too.
    if (!identify(limits.hostsPath, seen) || contentChecksum(limits.hostsPath) != seen.checksum ||
        !identify(limits.hostsPath, after) || !sameFile(seen, after))
        return makeError(kChangedText);
    return seen;
}

Status writeHosts(const HelperLimits& limits, const HostsSeen& seen, const QByteArray& text)
{
    if (text.contains('\0'))
        return makeError(u"The text holds a NUL byte; the hosts file was not changed."_qs);
    // The rescue copy of a bind-mounted file (written in place) stays out of reach of users.
    if (!limits.stateDir.isEmpty() && QDir().mkpath(limits.stateDir))
        ::chmod(QFile::encodeName(limits.stateDir).constData(), 0700);
    UnchangedSince unchanged(limits, seen);
    SafeFileWriter writer(limits.hostsPath, limits.stateDir,
                          WritePolicy{FileKind::Hosts, &unchanged, nullptr});
    if (!(writer.open() &&
          writer.write(std::string_view(text.constData(), std::size_t(text.size()))) &&
          writer.commit()))
        return makeError(writer.error().kind == WriteFailure::Refused
                             ? writer.error().reason
                             : ioErrorMessage(writer.error()));
    return {};
}

} // namespace trellowind
