#pragma once

#include "hosts/HostTable.h"

#include <QLocale>
#include <QString>
#include <string>
#include <string_view>
#include <utility>

namespace trellowind {

// The row that "Add Line" makes of the entry box's text: Address up to the first space, Host
// (at most 900 characters) after it, both trimmed of control characters and blanks. A line
// break in the text counts as a blank.
std::pair<QString, QString> splitEntryText(const QString& text);

// The entry box's pre-fill on a click: the localhost address and two spaces when the box
// holds fewer than 5 characters, else the text as it is.
QString prefilledEntry(const QString& text, const QString& localhostAddress);

// Whether an Address cell is one the resolver reads: an IPv4 or IPv6 address (an IPv6 one may
// name its interface, fe80::1%lo0), a comment ("#..."), or nothing. Anything else makes the
// line one the resolver skips.
bool isResolvableAddress(std::string_view address);
// The question asked before a line with such an address is written.
QString unresolvableAddressQuestion(std::string_view address);

// ToggleComment on a row's two cells: "#" put in front of, or taken off, the row text
// (Address CR LF Host CR LF), which then fills the cells line by line; a cell that would be
// empty holds one blank. A comment row ("#", "some text") taken back in is split as its line
// would load ("some", "text").
std::pair<std::string, std::string> toggledComment(std::string_view address, std::string_view host);

// An Address cell with every whole occurrence of `from` replaced by `to` (standsWhole); an
// occurrence that is only part of a longer address (127.0.0.1 in 127.0.0.10) stays. Empty when
// nothing changes.
std::string swapAddressIn(std::string_view cell, std::string_view from, std::string_view to);
// `table` with swapAddressIn applied to the address of every row but the loopback rows
// (isLoopbackHost), built in its own memory as far as that
// goes: each row is rewritten where it is, and while the rows lie in the buffer's order the
// pages of the old text behind them are given back as the new text fills, so that the old text
// and the new are never both held whole.
HostTable swapAddresses(HostTable table, std::string_view from, std::string_view to);

// The search of the Tools page: does a cell contain the search text, both lower-cased the
// locale's way. The text is lower-cased once; plain ASCII cells are compared without
// decoding, where the locale lower-cases ASCII as ASCII.
class RowSearch
{
public:
    RowSearch(const QString& text, const QLocale& locale = QLocale());

    bool empty() const { return m_needle.isEmpty(); }
    bool matches(std::string_view cell) const;
    // The lower-cased text when matches() compares plain ASCII cells byte by byte; empty when
    // every cell goes through the locale.
    const std::string& asciiNeedle() const { return m_asciiNeedle; }

private:
    bool asciiMatch(std::string_view cell) const;

    QLocale m_locale;
    QString m_needle;
    std::string m_asciiNeedle; // lower-cased; empty when the text is not plain ASCII
    bool m_asciiLowering = true;
};

} // namespace trellowind
