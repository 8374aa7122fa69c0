#pragma once

#include "common/Result.h"

#include <cstdint>
#include <QString>

namespace trellowind {

// What an archive from the network may cost: it is counted while it unpacks, since the sizes
// an archive states about itself prove nothing.
struct ExtractLimits
{
    std::uint64_t maxUnpackedBytes = std::uint64_t(1) << 30;
    std::uint64_t maxEntries = 100000;
};

// Extracts, in archive order, every member whose file name is `memberName` without regard to
// case or to the folder stored with it, to `outDir` + `memberName`; a later match replaces an
// earlier one. The output name never comes from the archive. Each member is written through
// a temporary file, so a member that fails leaves nothing behind. A missing archive counts
// as an empty one. Returns how many members were extracted. `opened` tells a failure to
// read the archive's directory from a failure of a member.
Result<int> extractMembers(const QString& archivePath, const QString& memberName,
                           const QString& outDir, const ExtractLimits& limits = {},
                           bool* opened = nullptr);

} // namespace trellowind
