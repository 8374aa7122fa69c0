#include "helper/HelperRequests.h"

#include "hosts/SafeFile.h"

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

Status writeHosts(const HelperLimits& limits, const QByteArray& expectedChecksum,
                  const QByteArray& text)
{
    if (text.contains('\0'))
        return makeError(u"The text holds a NUL byte; the hosts file was not changed."_qs);
    if (contentChecksum(limits.hostsPath) != expectedChecksum.toLower())
        return makeError(
            u"The hosts file was changed by another program since Trellowind "
            "read it; it was not overwritten. Reload it and make the change again."_qs);
    // The rescue copy of a bind-mounted file (written in place) stays out of reach of users.
    if (!limits.stateDir.isEmpty() && QDir().mkpath(limits.stateDir))
        ::chmod(QFile::encodeName(limits.stateDir).constData(), 0700);
    SafeFileWriter writer(limits.hostsPath, limits.stateDir);
    if (!(writer.open() &&
          writer.write(std::string_view(text.constData(), std::size_t(text.size()))) &&
          writer.commit()))
        return makeError(ioErrorMessage(writer.error()));
    return {};
}

} // namespace trellowind
