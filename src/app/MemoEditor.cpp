#include "app/MemoEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace trellowind {

namespace {

constexpr char16_t kLineSeparator = QChar::LineSeparator;
constexpr char16_t kParagraphSeparator = QChar::ParagraphSeparator;

int linesIn(const QTextBlock& block)
{
    return int(block.text().count(QChar(kLineSeparator))) + 1;
}

} // namespace

MemoEditor::MemoEditor(QWidget* parent) : QPlainTextEdit(parent) {}

void MemoEditor::loadText(QString text)
{
    // A file that itself holds separator characters keeps one paragraph per line, so that
    // saving does not turn its line separators into line breaks.
    m_grouped = !text.contains(QChar(kLineSeparator)) && !text.contains(QChar(kParagraphSeparator));
    if (m_grouped) {
        int line = 0;
        for (QChar& c : text) {
            if (c == u'\n' && ++line % kLinesPerParagraph != 0)
                c = QChar(kLineSeparator);
        }
    }
    // Undo off while loading: the load would otherwise be recorded as one huge step.
    setUndoRedoEnabled(false);
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor(doc).insertText(text);
    setUndoRedoEnabled(true);
    doc->setModified(false);
    moveCursor(QTextCursor::Start);
    restoreLineCounts();
}

QString MemoEditor::editorText() const
{
    QString text = document()->toRawText();
    for (QChar& c : text) {
        if (c == kParagraphSeparator || (m_grouped && c == kLineSeparator))
            c = u'\n';
    }
    return text;
}

void MemoEditor::restoreLineCounts()
{
    if (!m_grouped)
        return;
    // Paragraphs not laid out yet count as one line until they are; give each its real
    // count so that the scroll bar spans every line from the start.
    QTextDocument* doc = document();
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0)
            block.setLineCount(linesIn(block));
    }
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    Q_EMIT layout->documentSizeChanged(layout->documentSize());
}

void MemoEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width lays the document out afresh, which drops the line counts.
    if (event->oldSize().width() != event->size().width())
        restoreLineCounts();
}

void MemoEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    m_sinceDoubleClick.start();
    m_doubleClickPos = event->position().toPoint();
}

void MemoEditor::mousePressEvent(QMouseEvent* event)
{
    const bool tripleClick = event->button() == Qt::LeftButton && m_sinceDoubleClick.isValid() &&
                             m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval() &&
                             (event->position().toPoint() - m_doubleClickPos).manhattanLength() <
                                 QApplication::startDragDistance();
    m_sinceDoubleClick.invalidate();
    if (!tripleClick) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    // The stock triple click selects a whole paragraph, here up to 64 lines: select the
    // line under the mouse with its line break, as a person means it.
    QTextCursor cursor = cursorForPosition(event->position().toPoint());
    cursor.movePosition(QTextCursor::StartOfLine);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    event->accept();
}

} // namespace trellowind
