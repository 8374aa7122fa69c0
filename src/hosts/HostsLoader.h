#pragma once

#include "common/ByteBuffer.h"
#include "common/Result.h"
#include "hosts/HostTable.h"
#include "hosts/LineEnd.h"
#include "hosts/LoadProgress.h"
#include "io/KeptPart.h"

#include <functional>
#include <QString>
#include <string>
#include <string_view>

namespace trellowind {

struct SplitLine
{
    std::string_view address;
    std::string_view host;
    bool cut = false; // text past the Host cell's limit was left out
};

constexpr std::size_t kHostCellLimit = 900;

// Turns one line, with its tabs made blanks and trimmed, into its Address and Host cells.
SplitLine splitHostsLine(std::string_view line);

// What a load read but could not put into the table; a write of the table leaves it out.
struct UnkeptText
{
    std::size_t nulLine = 0;      // the line (from 1) of the first NUL byte; 0 when none
    std::size_t bytesFromNul = 0; // from that NUL to the end of the file
    std::size_t cutLines = 0;     // lines longer than a cell holds
    std::size_t firstCutLine = 0; // from 1
    bool any() const { return bytesFromNul > 0 || cutLines > 0; }
};

// What a load learns of the file beside its rows.
struct HostsFacts
{
    // 127.0.0.1 or 0.0.0.0, as BlockingAddressTally chooses it from the rows; a file that
    // names neither keeps the value it had.
    std::string blockingAddress;
    // The address of the last loopback row on 127.0.0.1 or 0.0.0.0; empty when there is none.
    std::string loopbackAddress;
    LineEnd lineEnd = LineEnd::Lf;
};

// Reads the hosts file into a new table the way every reload does: two passes over the lines,
// the normalised lines through `tempPath` and back through the table file reader. Fills
// `facts` from the rows (the managed block `kept` left out) and the text's line ends.
// `unkept` is told what the table could not take; `textRead` is given the whole text before
// it is taken apart (what a write through the privileged helper expects to find still there).
// `kept`, when given, is taken off the text first (the managed block): the table shows the
// rest; a part that cannot be told apart is left in, so the whole file shows.
using TextRead = std::function<void(std::string_view text)>;
Result<HostTable> loadHostsFile(const QString& hostsPath, const QString& tempPath,
                                const LoadProgress& progress, HostsFacts& facts,
                                UnkeptText* unkept = nullptr, const TextRead& textRead = {},
                                const KeptPart* kept = nullptr);
// The same over `text`, the content of `hostsPath` as this process just wrote it, so that the
// file need not be read back.
Result<HostTable> loadHostsText(const QString& hostsPath, ByteBuffer text, const QString& tempPath,
                                const LoadProgress& progress, HostsFacts& facts,
                                UnkeptText* unkept = nullptr, const TextRead& textRead = {},
                                const KeptPart* kept = nullptr);

} // namespace trellowind
