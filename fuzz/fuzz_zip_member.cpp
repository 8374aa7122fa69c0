// ZIP extraction of the list's member from a downloaded archive.
#include "download/ZipExtract.h"
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace trellowind;
using namespace trellowind::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Both paths are under this process's own scratch directory, so fuzzers running side by side
    // do not overwrite each other's archive.
    const QString archive = scratchDir() + u"hosts.zip"_qs;
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const QString out = scratchDir() + u"out/"_qs;
    // The scratch directory is reused for every input of the process: a member left by the
    // previous one would otherwise be taken for this one's.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ExtractLimits limits;
    limits.maxUnpackedBytes = 4 << 20;
    limits.maxEntries = 1000;
    (void)extractMembers(archive, u"HOSTS"_qs, out, limits);
    // Whatever the archive says, nothing lands outside the output directory but the member.
    const QStringList landed =
        QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // An empty directory passes too, since an archive may be refused or hold no such member.
    require(landed.isEmpty() || landed == QStringList{u"HOSTS"_qs}, "extracted another name");
    require(!QFileInfo::exists(out + u"HOSTS"_qs) ||
                QFileInfo(out + u"HOSTS"_qs).size() <= qint64(limits.maxUnpackedBytes),
            "more than the limit unpacked");
    return 0;
}
