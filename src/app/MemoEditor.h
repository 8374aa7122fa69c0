#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPoint>

namespace trellowind {

// The plain-text editor of MemoPad and Whitelist mode, fit for a blocklist of a million
// lines.
//
// A text document spends microseconds and a layout object on every paragraph, so a file
// with one paragraph per line takes seconds to open and freezes on every resize. Lines are
// therefore held in paragraphs of up to kLinesPerParagraph lines joined by line separators;
// the view keeps every line's place in the scroll range, triple-click selects one line,
// and editorText() gives the lines back exactly as they were loaded and edited.
class MemoEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int kLinesPerParagraph = 64;

    explicit MemoEditor(QWidget* parent = nullptr);

    // Replaces the whole text (lines joined with LF) with undo history cleared.
    void loadText(QString text);
    // The lines joined with LF, character for character (QPlainTextEdit::toPlainText would
    // turn no-break spaces into spaces). A paragraph separator in a loaded file comes back as
    // a line break: the text document cannot hold one inside a line.
    QString editorText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void restoreLineCounts();

    bool m_grouped = false;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPos;
};

} // namespace trellowind
