#pragma once

#include "common/Result.h"
#include "hosts/LineEnd.h"
#include "io/WritePolicy.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace trellowind {

// Writes each line followed by `lineEnd`, replacing the file's content. On failure the message
// is the I/O error ("File access denied", "Disk full", ...), and the old file stays whole.
Status WriteLinesToFile(const std::vector<std::string>& lines, const QString& path,
                        const QString& rescueDir = {}, const WritePolicy& policy = {},
                        LineEnd lineEnd = LineEnd::Lf);
Status WriteLinesToFile(const std::vector<std::string_view>& lines, const QString& path,
                        const QString& rescueDir = {}, const WritePolicy& policy = {},
                        LineEnd lineEnd = LineEnd::Lf);

// As WriteLinesToFile, into one of the program's own files that is deleted right after use
// and so is not synced.
Status WriteLinesToScratchFile(const std::vector<std::string_view>& lines, const QString& path,
                               LineEnd lineEnd = LineEnd::Lf);

// Adds each line at the end of the file, ended as the file's lines already are (LF in a new
// file or one of a single line), creating it when missing. Text from a
// Ctrl+Z in the file's last 128 bytes on is cut first, and the new lines always start on a line
// of their own. The file is rewritten whole through a safe write, so a failure leaves it as it
// was.
Status AppendLinesToFile(const std::vector<std::string>& lines, const QString& path,
                         const QString& rescueDir = {}, const WritePolicy& policy = {});
Status AppendLinesToFile(const std::vector<std::string_view>& lines, const QString& path,
                         const QString& rescueDir = {}, const WritePolicy& policy = {});

// What appending does to the old text before the new lines: cut at a Ctrl+Z in the last 128
// bytes, and end the last line when it has no line break.
void prepareForAppend(std::string& old);
// The old text up to a Ctrl+Z in its last 128 bytes, which marks the end of the file.
std::string_view beforeEndOfFileMark(std::string_view old);

// A text file as lines: split at CR LF, lone CR or lone LF, up to the first NUL. The views
// point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);

} // namespace trellowind
