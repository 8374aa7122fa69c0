/*
 * Checks a plain text editor that packs many lines of a file into one text block, so block counts
 * and line counts differ. Text goes in through loadText() and is read back through editorText(),
 * then compared line for line. The tests that need layout, mouse or keys go through ShownEditor,
 * which puts the widget on screen first, while the round trip test uses a bare editor.
 * numberedLines() supplies text in which each line names its own index, so a wrong line shows up
 * by its number.
 */
#include "app/MemoEditor.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using namespace trellowind;

class TestMemoEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this slot with the one of the same name without _data and runs that one once
    // per row.
    void givesBackWhatItLoaded_data();
    void givesBackWhatItLoaded();
    void scrollRangeCoversEveryLine();
    void tripleClickSelectsOneLine();
    void editsAcrossParagraphBoundaries();
    void loadingLeavesNothingToUndo();
};

namespace {

// Host numbers start at 0 and no line break follows the last line: a count of 2 gives host0 and
// host1 with one break between them.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << u"0.0.0.0 host%1.example"_qs.arg(i);
    return lines.join(u'\n');
}

// The editor as a person sees it: shown, sized, its first paint done.
struct ShownEditor
{
    explicit ShownEditor(const QString& text)
    {
        editor.resize(500, 300);
        // Without wrapping, one line of the file takes one line on screen, which the line counts
        // and scroll positions below rely on.
        editor.setLineWrapMode(QPlainTextEdit::NoWrap);
        editor.show();
        editor.loadText(text);
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
    }
    MemoEditor editor;
};

} // namespace

void TestMemoEditor::givesBackWhatItLoaded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto same = [](const char* name, const QString& text) {
        QTest::newRow(name) << text << text;
    };
    same("empty", QString());
    same("one line", u"127.0.0.1 localhost"_qs);
    same("empty lines", u"\n\na\n\n"_qs);
    // toPlainText() would give these back as plain spaces.
    same("no-break spaces", u"0.0.0.0\u00a0a.example\n\u00a0"_qs);
    // These two rows sit on either side of the boundary: a paragraph exactly full, then one line
    // spilling into a second.
    same("a paragraph's worth", numberedLines(MemoEditor::kLinesPerParagraph));
    same("one past a paragraph", numberedLines(MemoEditor::kLinesPerParagraph + 1));
    same("many paragraphs", numberedLines(1000) + u'\n');
    // A line separator inside a line of the file stays what it is.
    same("line separator in the text", u"a\u2028b\nc"_qs);
    // A paragraph separator is a line break to any text editor.
    QTest::newRow("paragraph separator in the text") << u"a\u2029b\nc"_qs << u"a\nb\nc"_qs;
}

void TestMemoEditor::givesBackWhatItLoaded()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    MemoEditor editor;
    editor.loadText(text);
    QCOMPARE(editor.editorText(), expected);
    QVERIFY(!editor.document()->isModified());
}

void TestMemoEditor::scrollRangeCoversEveryLine()
{
    const int lines = 10000;
    ShownEditor shown(numberedLines(lines));
    MemoEditor& editor = shown.editor;
    // For 10000 lines there must be fewer than 1000 blocks, which shows that lines really share
    // paragraphs.
    QVERIFY(editor.document()->blockCount() < lines / 10);
    QCOMPARE(editor.document()->lineCount(), lines);
    QScrollBar* bar = editor.verticalScrollBar();
    // The bar counts lines and stops with the last page in view, so its maximum falls short of
    // 10000 by about the lines that fit in 300 pixels; 40 leaves room for that.
    QVERIFY2(bar->maximum() > lines - 40, qPrintable(QString::number(bar->maximum())));
    // A new width lays everything out afresh; the range must stay whole.
    editor.resize(700, 300);
    QApplication::processEvents();
    QVERIFY2(bar->maximum() > lines - 40, qPrintable(QString::number(bar->maximum())));
    // Half way down the bar is half way down the file.
    bar->setValue(5000);
    QApplication::processEvents();
    // A point just inside the top left corner falls on the first visible line. With the bar at
    // 5000 that is index 5000, hence host5000.
    QTextCursor top = editor.cursorForPosition(QPoint(4, 4));
    top.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    QCOMPARE(top.selectedText(), u"0.0.0.0 host5000.example"_qs);
    // Ctrl+End reaches the last line.
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    QTextCursor last = editor.textCursor();
    last.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    QCOMPARE(last.selectedText(), u"0.0.0.0 host9999.example"_qs);
}

void TestMemoEditor::tripleClickSelectsOneLine()
{
    ShownEditor shown(numberedLines(100));
    MemoEditor& editor = shown.editor;
    QTextCursor thirdLine(editor.document());
    thirdLine.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2);
    const QRect third = editor.cursorRect(thirdLine);
    // The cursor rectangle is a thin bar at the start of the line, so 20 pixels to the right lands
    // within its text.
    const QPoint at(third.center().x() + 20, third.center().y());
    QTest::mouseDClick(editor.viewport(), Qt::LeftButton, {}, at);
    // A press straight after a double click at the same spot counts as the third click.
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, {}, at);
    // Lines within a paragraph are parted by U+2028, and the selection takes it along so that
    // deleting leaves no empty line behind.
    QCOMPARE(editor.textCursor().selectedText(), u"0.0.0.0 host2.example\u2028"_qs);
    // Deleting the selection removes that line and nothing else.
    QTest::keyClick(&editor, Qt::Key_Delete);
    QStringList expected = numberedLines(100).split(u'\n');
    expected.removeAt(2);
    QCOMPARE(editor.editorText(), expected.join(u'\n'));
}

void TestMemoEditor::editsAcrossParagraphBoundaries()
{
    ShownEditor shown(numberedLines(200));
    MemoEditor& editor = shown.editor;
    editor.setFocus();
    QTextCursor c(editor.document());
    c.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, MemoEditor::kLinesPerParagraph - 1);
    c.movePosition(QTextCursor::EndOfLine);
    editor.setTextCursor(c);
    // Joining the last line of one paragraph with the first of the next, then splitting them
    // again, gives the same lines back.
    QTest::keyClick(&editor, Qt::Key_Delete);
    // 200 lines have 199 breaks, and the join takes one away.
    QCOMPARE(editor.editorText().count(u'\n'), 198);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.editorText(), numberedLines(200));
    QTest::keyClicks(&editor, u"# note"_qs);
    QTest::keyClick(&editor, Qt::Key_Down);
    QTest::keyClick(&editor, Qt::Key_Home);
    QTest::keyClicks(&editor, u"#"_qs);
    QStringList expected = numberedLines(200).split(u'\n');
    // Return left the cursor at the start of the second paragraph's first line, so the typing
    // lands before its text. The literal indexes 64 and 65 hold only while kLinesPerParagraph is
    // 64.
    expected[64].prepend(u"# note"_qs);
    expected[65].prepend(u"#"_qs);
    QCOMPARE(editor.editorText(), expected.join(u'\n'));
    QCOMPARE(editor.document()->lineCount(), 200);
}

void TestMemoEditor::loadingLeavesNothingToUndo()
{
    ShownEditor shown(u"a\nb"_qs);
    MemoEditor& editor = shown.editor;
    QVERIFY(!editor.document()->isUndoAvailable());
    editor.setFocus();
    QTest::keyClicks(&editor, u"x"_qs);
    // Typing has to create an undo step first, or the check after the second load would prove
    // nothing.
    QVERIFY(editor.document()->isUndoAvailable());
    editor.loadText(u"c"_qs);
    QVERIFY(!editor.document()->isUndoAvailable());
    QCOMPARE(editor.textCursor().position(), 0);
}

QTEST_MAIN(TestMemoEditor)
#include "test_memo_editor.moc"
