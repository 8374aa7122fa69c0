#pragma once

#include "common/Result.h"

#include <cstdint>
#include <optional>
#include <QString>
#include <QStringList>

class QIODevice;

namespace trellowind {

// What an archive from the network may cost: it is counted while it unpacks, since the sizes
// an archive states about itself prove nothing.
struct ExtractLimits
{
    std::uint64_t maxUnpackedBytes = std::uint64_t(1) << 30;
    std::uint64_t maxEntries = 100000;
    std::uint64_t maxArchiveBytes = std::uint64_t(256) << 20;
};

// The largest entry count the end records of a ZIP archive claim (the ZIP64 one included,
// and every candidate in the last 64 KiB, since a comment may hold a false one), read
// without parsing the central directory; nullopt when there is no end record at all.
std::optional<std::uint64_t> claimedEntryCount(QIODevice& archive);

// The file names (without folders) of the archive's file members, in archive order; the same
// checks before the directory is read as extractMembers().
Result<QStringList> memberFileNames(const QString& archivePath, const ExtractLimits& limits = {});

// Extracts, in archive order, every member whose file name is `memberName` without regard to
// case or to the folder stored with it, to `outDir` + `memberName`; a later match replaces an
// earlier one. The output name never comes from the archive. Each member is written through
// a temporary file, so a member that fails leaves nothing behind. A missing archive counts
// as an empty one. Returns how many members were extracted. An archive refused before its
// directory was read (it cannot be opened, or is too large, or claims too many entries) fails
// with ErrorKind::Refused; a failure of a member fails with another kind.
Result<int> extractMembers(const QString& archivePath, const QString& memberName,
                           const QString& outDir, const ExtractLimits& limits = {});

} // namespace trellowind
