#include "session/KeptBlock.h"

#include "hosts/BlockingAddress.h"
#include "hosts/LineEnd.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "lists/ManagedBlock.h"
#include "session/Prompts.h"

#include <algorithm>
#include <cstring>
#include <QFile>
#include <vector>

namespace trellowind {

namespace {

// Both markers hold it: a file without it has no block, and a blocklist of two million lines
// is not split into lines to learn that.
constexpr std::string_view kMarkerWord = "Trellowind lists";

// The names of an intact block's entry lines ("address name"), and the address they have.
std::vector<std::string_view> entryNames(std::string_view block, std::string_view& address)
{
    std::vector<std::string_view> names;
    LineSplitter splitter(block);
    std::string_view line;
    bool first = true;
    while (splitter.next(line)) {
        if (first) { // the begin marker
            first = false;
            continue;
        }
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue; // the end marker has blanks; an entry always has one
        if (!isBlockingAddress(line.substr(0, space)))
            continue;
        if (address.empty())
            address = line.substr(0, space);
        names.push_back(line.substr(space + 1));
    }
    return names;
}

// Whether the file may hold a block, read in pieces through one buffer: a write of a file
// without one never holds the file a second time, and never pays for more than a read of it.
// Up to its first NUL, as the table reads it.
Result<bool> mayHoldBlock(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return makeError(u"Cannot open file "_qs + path);
    // Small pieces: this runs at the end of every write, beside the whole table.
    constexpr std::size_t kPiece = std::size_t(128) << 10;
    const std::size_t overlap = kMarkerWord.size() - 1;
    std::vector<char> buffer(overlap + kPiece);
    std::size_t carried = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data() + carried, qint64(kPiece));
        if (got < 0)
            return makeError(u"Cannot open file "_qs + path);
        if (got == 0)
            return false;
        std::string_view text(buffer.data(), carried + std::size_t(got));
        const std::size_t nul = text.find('\0', carried);
        if (nul != std::string_view::npos)
            text = text.substr(0, nul);
        if (text.find(kMarkerWord) != std::string_view::npos)
            return true;
        if (nul != std::string_view::npos)
            return false;
        carried = std::min(overlap, text.size());
        std::memmove(buffer.data(), text.data() + text.size() - carried, carried);
    }
}

Error untold(const Error& found)
{
    return makeError(
        u"The lists' block of the hosts file cannot be told apart from your own lines: "_qs +
            found.message +
            u".\n\nMend the marker lines in MemoPad (or run \"trellowind-cli update\", which "
            "says the same). Nothing was written."_qs,
        ErrorKind::Refused);
}

} // namespace

KeptBlock::KeptBlock(const std::string& blockingAddress, Prompts& prompts)
    : m_blockingAddress(blockingAddress), m_prompts(prompts)
{}

Result<ByteRange> KeptBlock::find(std::string_view text) const
{
    if (text.find(kMarkerWord) == std::string_view::npos)
        return ByteRange{};
    const Result<BlockPlace> place = findManagedBlock(text);
    if (!place)
        return untold(place.error());
    if (!place->found)
        return ByteRange{};
    return ByteRange{place->begin, place->end};
}

Error KeptBlock::refuse(const Error& found) const
{
    m_prompts.inform(MessageKind::Error, found.message);
    Error shown = makeError(u"The lists' block of the hosts file cannot be told apart from your "
                            "own lines; nothing was written."_qs,
                            ErrorKind::Refused);
    shown.shown = true;
    return shown;
}

Result<std::string> KeptBlock::tail(const std::string& target, bool writtenEndsLine)
{
    const QString path = QFile::decodeName(target.c_str());
    if (!QFile::exists(path))
        return std::string();
    const Result<bool> mayHold = mayHoldBlock(path);
    if (!mayHold)
        return mayHold.error();
    if (!*mayHold)
        return std::string();
    std::string text;
    if (!readWholeFile(path, text))
        return makeError(u"Cannot open file "_qs + path);
    // The table is read up to the first NUL; so is the block.
    const std::string_view read = untilNul(text);
    if (read.find(kMarkerWord) == std::string_view::npos)
        return std::string();
    const Result<BlockPlace> place = findManagedBlock(read);
    if (!place)
        return refuse(untold(place.error()));
    if (!place->found)
        return std::string();
    const std::string_view block = read.substr(place->begin, place->end - place->begin);
    const std::string_view lineBreak = lineEndText(lineEndOf(block));

    std::string out;
    if (!writtenEndsLine)
        out.append(lineBreak);
    const bool intact = place->notes.isEmpty() && place->foreignLines.empty();
    std::string_view address;
    const std::vector<std::string_view> names =
        intact ? entryNames(block, address) : std::vector<std::string_view>{};
    // Swap Localhost gives the block the document's address with the rest of the file; the
    // end marker's checksum is made anew so the block stays intact.
    if (intact && !names.empty() && isBlockingAddress(m_blockingAddress) &&
        address != m_blockingAddress) {
        out.append(blockText(names, m_blockingAddress, lineBreak));
        return out;
    }
    out.append(block);
    return out;
}

} // namespace trellowind
