#pragma once

#include "hosts/LineEnd.h"

#include <QByteArray>
#include <QString>
#include <string_view>

namespace trellowind {

// A file as the text editor shows it, and how to write it back without damage: UTF-8 where
// the whole file is valid UTF-8 (a byte-order mark kept), Latin-1 otherwise, so that every
// byte comes back as it was.
struct EditorText
{
    QString text; // lines joined with LF
    bool utf8 = true;
    LineEnd lineEnd = LineEnd::Lf; // the file's own, for writing it back
};

// The file's lines (split at CR LF, lone CR or lone LF, up to the first NUL) for the editor.
EditorText editorTextFromFile(std::string_view bytes);

// The editor's lines, each followed by `lineEnd`; an empty editor is an empty file. A trailing
// line break adds no empty line. Text that Latin-1 cannot hold is written as UTF-8.
QByteArray fileFromEditorText(const QString& text, bool utf8, LineEnd lineEnd);

} // namespace trellowind
