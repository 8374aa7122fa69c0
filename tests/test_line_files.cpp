/*
 * Checks, byte for byte, what AppendLinesToFile and WriteLinesToFile leave on disk. Old contents
 * go in through writeBytes, the function under test runs, and readBytes brings back the raw
 * result, so line ends and stray control bytes show in the comparison. The append cases come from
 * a data table, while the replacing, creating and failing cases have tests of their own. The tests
 * share one temporary directory and stay apart by using different file names in it.
 */
#include "hosts/LineFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;
using Lines = std::vector<std::string>;

class TestLineFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Supplies the rows for appends(): Qt Test pairs the two by the _data suffix.
    void appends_data();
    void appends();
    void appendCreatesMissingFile();
    void writeReplaces();
    void writeIntoDirectoryFails();

private:
    QTemporaryDir m_dir;
};

void TestLineFiles::appends_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("after CR LF") << QByteArray("x\r\n") << QByteArray("x\r\ny\r\nz\r\n");
    // The appended lines end as the file's own lines do; a file without a line break is a
    // Linux file.
    QTest::newRow("after LF") << QByteArray("x\n") << QByteArray("x\ny\nz\n");
    // The lone CR ends "x", so no further break is put before "y", yet it does not set the style:
    // the new lines end in LF.
    QTest::newRow("after lone CR") << QByteArray("x\r") << QByteArray("x\ry\nz\n");
    QTest::newRow("no final break") << QByteArray("x") << QByteArray("x\ny\nz\n");
    QTest::newRow("no final break after CR LF")
        << QByteArray("w\r\nx") << QByteArray("w\r\nx\r\ny\r\nz\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray("y\nz\n");
    // The Ctrl+Z is dropped before the append, otherwise "y" would stand behind an end-of-text
    // mark.
    QTest::newRow("Ctrl+Z at end") << QByteArray("x\r\n\x1a") << QByteArray("x\r\ny\r\nz\r\n");
    QTest::newRow("Ctrl+Z then bytes")
        << QByteArray("x\r\n\x1a junk\x1a") << QByteArray("x\r\ny\r\nz\r\n");
    // The literal is split because "\x1acd" would be read as one long hex escape.
    QTest::newRow("Ctrl+Z cuts a line") << QByteArray("x\r\nab\x1a"
                                                      "cd")
                                        << QByteArray("x\r\nab\r\ny\r\nz\r\n");
    // Only the last 128 bytes are searched.
    const QByteArray early = QByteArray("a\x1a") + QByteArray(200, 'b') + "\r\n";
    // The Ctrl+Z is at index 1 of 204 bytes, and the last 128 start at index 76.
    QTest::newRow("Ctrl+Z too early stays") << early << early + "y\r\nz\r\n";
}

void TestLineFiles::appends()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, result);
    const QString path = m_dir.filePath(u"append"_qs);
    writeBytes(path, old);
    QVERIFY(AppendLinesToFile(Lines{"y", "z"}, path).ok());
    QCOMPARE(readBytes(path), result);
}

void TestLineFiles::appendCreatesMissingFile()
{
    // Nothing has created "sub", so the append must make the directory as well as the file.
    const QString path = m_dir.filePath(u"sub/missing"_qs);
    QVERIFY(AppendLinesToFile(Lines{"a"}, path).ok());
    QCOMPARE(readBytes(path), QByteArray("a\n"));
}

void TestLineFiles::writeReplaces()
{
    const QString path = m_dir.filePath(u"write"_qs);
    writeBytes(path, "a much longer old text\r\n");
    QVERIFY(WriteLinesToFile(Lines{"1", "", "3"}, path).ok());
    QCOMPARE(readBytes(path), QByteArray("1\n\n3\n"));
    // No lines means an empty file, not one with a single line break.
    QVERIFY(WriteLinesToFile(Lines{}, path).ok());
    QCOMPARE(readBytes(path), QByteArray());
    QVERIFY(WriteLinesToFile(Lines{"1", "2"}, path, {}, {}, LineEnd::CrLf).ok());
    QCOMPARE(readBytes(path), QByteArray("1\r\n2\r\n"));
}

void TestLineFiles::writeIntoDirectoryFails()
{
    const QString path = m_dir.filePath(u"dir"_qs);
    QVERIFY(QDir().mkpath(path));
    const Status written = WriteLinesToFile(Lines{"a"}, path);
    QVERIFY(!written.ok());
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(!AppendLinesToFile(Lines{"a"}, path).ok());
}

QTEST_GUILESS_MAIN(TestLineFiles)
#include "test_line_files.moc"
