// trellowind-hosts-helper: changes the system hosts file for the editor when the person using
// it may not. Started through pkexec, which has checked that they are allowed to (polkit
// action org.trellowind.hosts.write).
//
//   trellowind-hosts-helper write OLD NEW    the new text on standard input; OLD is the
//                                            SHA-256 of the content the editor read, NEW
//                                            that of the text it sends
//   trellowind-hosts-helper immutable on|off the immutable flag (the read-only toggle)
//   trellowind-hosts-helper flush-nscd       nscd forgets its cached hosts
//
// Exit status 0 when done, 1 when refused or failed (one line on standard error says why),
// 2 for a request it does not know.
#include "helper/HelperRequests.h"
#include "system/FileFlags.h"
#include "system/ResolverCache.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <QByteArray>
#include <QCryptographicHash>
#include <sys/stat.h>
#include <unistd.h>

using namespace trellowind;

namespace {

int refuse(const QString& why)
{
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: trellowind-hosts-helper write OLD NEW | immutable on|off | "
                         "flush-nscd\n");
    return 2;
}

bool isChecksum(const QByteArray& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Whatever the caller's mask, nothing this program creates is for other users.
    ::umask(077);
    // Root, and by way of pkexec, which has asked polkit: never a caller who merely has the
    // binary in reach.
    if (::geteuid() != 0 || !std::getenv("PKEXEC_UID"))
        return refuse(u"trellowind-hosts-helper runs only as root, started by pkexec."_qs);
    const HelperLimits limits{QString::fromUtf8(TRELLOWIND_SYSTEM_HOSTS),
                              QString::fromUtf8(TRELLOWIND_HELPER_STATE_DIR)};
    const QByteArray request = argc > 1 ? QByteArray(argv[1]) : QByteArray();

    if (request == "write" && argc == 4) {
        const QByteArray checksum(argv[2]);
        const QByteArray newChecksum(argv[3]);
        if (!isChecksum(checksum) || !isChecksum(newChecksum))
            return usage();
        // Checked before the text is taken in, and again right before the file is replaced.
        const Result<HostsSeen> seen = checkHosts(limits, checksum);
        QByteArray text;
        if (!readLimited(stdin, limits.maxBytes, text))
            return refuse(u"The text is larger than 256 MiB or could not be read; the hosts file "
                          "was not changed."_qs);
        // A sender that died half-way leaves a short text: only the whole one is written.
        if (QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() !=
            newChecksum.toLower())
            return refuse(u"The text arrived incomplete; the hosts file was not changed."_qs);
        if (!seen)
            return refuse(seen.error().message);
        const Status written = writeHosts(limits, *seen, text);
        if (!written)
            return refuse(written.error().message);
        flushNscdHosts();
        return 0;
    }
    if (request == "immutable" && argc == 3) {
        const QByteArray state(argv[2]);
        if (state != "on" && state != "off")
            return usage();
        const Status set = setImmutable(limits.hostsPath, state == "on");
        return set ? 0 : refuse(set.error().message);
    }
    if (request == "flush-nscd" && argc == 2) {
        flushNscdHosts();
        return 0;
    }
    return usage();
}
