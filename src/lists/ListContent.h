#pragma once

#include "common/Result.h"
#include "download/ZipExtract.h"
#include "lists/ListNames.h"
#include "lists/NameSet.h"

#include <QByteArray>
#include <string>
#include <string_view>
#include <vector>

namespace trellowind {

// How a list's body was packed, told by its first bytes, never by its name.
enum class ListPacking
{
    Plain,
    Gzip,
    Zip
};

// The line format of a list, told by its content.
enum class ListFormat
{
    Hosts,   // "0.0.0.0 name other.name  # comment"
    Plain,   // one name a line
    Adblock, // "||name^" lines; "!" comments
};

// An exception rule of an adblock list ("@@||name^"): it lifts its name from the block,
// whichever list holds the name.
struct ListException
{
    std::string name; // checked and lowered
    std::string rule; // the line as the list writes it
};

// A list read: its names point into its own text, so two million names cost no allocation
// each. Moved, never copied: a move keeps the text's bytes where they are.
struct ParsedList
{
    ParsedList() = default;
    ParsedList(ParsedList&&) = default;
    ParsedList& operator=(ParsedList&&) = default;
    ParsedList(const ParsedList&) = delete;
    ParsedList& operator=(const ParsedList&) = delete;

    ListPacking packing = ListPacking::Plain;
    ListFormat format = ListFormat::Plain;
    QByteArray text; // the unpacked list, its names lowered in place
    // Checked and lowered, in the list's order, repeats left in: the block removes them.
    std::vector<std::string_view> names;
    std::vector<ListException> exceptions;
    SkipCounts skipped;
};

// Unpacks a gzip stream or the list's member of a ZIP archive (the archive's only file, else
// the one named "hosts" or "hosts.txt"); plain bytes come back as they are. The unpacked size
// is bounded by `limits.maxUnpackedBytes` while it grows.
Result<QByteArray> unpackList(const QByteArray& body, ListPacking* packing = nullptr,
                              const ExtractLimits& limits = {});

// Adblock when the first line is an "[Adblock ...]" header: the first thousand lines of a filter
// list may all be page rules. Else the format most of the first thousand entry lines are written
// in; hosts wins a tie, then adblock. In every format a line that is an adblock rule ("||name^",
// "@@||name^", "fedex.com##+js(...)") is read as one: a name only from a rule that blocks a
// whole name, never from a page rule or a web address.
ListFormat detectListFormat(std::string_view text);

// Takes every name of `text` read as `format`; what cannot be taken is counted in `skipped`.
ParsedList parseListText(QByteArray text, ListFormat format);

// All of it: unpacks, refuses what is not a list at all (a web page, binary data, nothing but
// comments, no valid name on any line) with a message that says which, and parses.
Result<ParsedList> readList(const QByteArray& body, const ExtractLimits& limits = {});

// What readListInto() found in a list; its names went into the set.
struct ListSummary
{
    ListPacking packing = ListPacking::Plain;
    ListFormat format = ListFormat::Plain;
    qint64 names = 0;    // valid names taken, repeats counted: readList()'s `names.size()`
    qint64 distinct = 0; // names taken, each once: what the list gives the block
    std::vector<ListException> exceptions;
    SkipCounts skipped;
};

// readList() for the update: the same checks, messages and counts, but every valid name goes
// straight into `names` (as a list of its own, NameSet::beginList(), so that `distinct` counts
// this list's names) and nothing of the list but its exceptions is kept, so the caller can let
// the body go before it reads the next list. A refused list adds nothing to the set.
Result<ListSummary> readListInto(const QByteArray& body, NameSet& names,
                                 const ExtractLimits& limits = {});

} // namespace trellowind
