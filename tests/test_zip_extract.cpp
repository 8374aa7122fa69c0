/*
 * Builds small ZIP archives in a temporary folder, runs extractMembers on them and checks the
 * returned count or error together with the files left on disk. Good archives come first, then
 * ones that must fail under tight limits, then one whose headers understate its size, and last an
 * archive that does not exist. Each slot has its own temporary folder, so a listing of it shows
 * whatever the extraction left behind.
 */
#include "download/ZipExtract.h"
#include "support/TestFiles.h"
#include "support/ZipFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

class TestZipExtract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractsMatchingMembers_data();
    void extractsMatchingMembers();
    void refusesBadArchives_data();
    void refusesBadArchives();
    void sizesClaimedByTheArchiveAreNotTrusted();
    void missingArchiveIsEmpty();
};

namespace {

// Ends in CR LF so that a change of line ends during extraction would show.
const QByteArray kList = "0.0.0.0 ads.example\r\n";

// Lowest byte first, as ZIP stores its numbers: 60000 is 0xEA60 and gives the bytes 60 EA for a
// width of 2. Higher bytes that do not fit the width are dropped.
QByteArray littleEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

// An archive of nothing but end records that claim `entries` members: libzip would allocate
// for each before finding that none is there. Above 65534 the count goes in a ZIP64 record.
QByteArray claimingEntries(quint64 entries)
{
    QByteArray bytes(64, '\0');
    // 65535 itself already needs the ZIP64 record, because 0xffff in the short field is the mark
    // that the real count is elsewhere.
    const bool zip64 = entries >= 0xffff;
    if (zip64) {
        // Taken before anything is appended, because the locator below must give the offset at
        // which this record starts.
        const qsizetype record = bytes.size();
        // 44 is the number of bytes after the size field: 2 + 2 + 8 + 8 + 8 + 8 + 8. The count is
        // written twice, for this disk and for the whole archive. At 46 bytes for the fixed part
        // of each directory header, three million entries claim a directory of 138,000,000 bytes.
        bytes += QByteArray("PK\x06\x06", 4) + littleEndian(44, 8) + littleEndian(45, 2) +
                 littleEndian(45, 2) + littleEndian(0, 8) + littleEndian(entries, 8) +
                 littleEndian(entries, 8) + littleEndian(entries * 46, 8) + littleEndian(0, 8);
        bytes += QByteArray("PK\x06\x07", 4) + littleEndian(0, 4) +
                 littleEndian(quint64(record), 8) + littleEndian(1, 4);
    }
    // With ZIP64 the short fields hold all ones, which sends the reader to the larger record.
    // Otherwise they hold the values themselves, such as 60000 entries and 2,760,000 bytes.
    const quint64 small = zip64 ? 0xffff : entries;
    bytes += QByteArray("PK\x05\x06", 4) + littleEndian(0, 4) + littleEndian(small, 2) +
             littleEndian(small, 2) + littleEndian(zip64 ? 0xffffffff : entries * 46, 4) +
             littleEndian(zip64 ? 0xffffffff : 0, 4) + littleEndian(0, 2);
    return bytes;
}

// What the output folder holds, sorted: names only.
QStringList filesIn(const QString& dir)
{
    // Hidden files are included so that a leftover temporary file with a dot name would show.
    // Folders are not, so the root can be expected to list hosts.zip alone although app lies
    // beside it.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void TestZipExtract::extractsMatchingMembers_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QString>("memberName");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("result"); // the file AppDir + MemberName
    QTest::newRow("deflated member")
        << QList<ZipMember>{{"HOSTS", kList}} << u"HOSTS"_qs << 1 << kList;
    QTest::newRow("stored member")
        << QList<ZipMember>{{"HOSTS", kList, true}} << u"HOSTS"_qs << 1 << kList;
    // Names match without regard to case, and the file gets the spelling that was asked for, not
    // the one in the archive.
    QTest::newRow("stored in lower case")
        << QList<ZipMember>{{"hosts.txt", kList}} << u"HOSTS.txt"_qs << 1 << kList;
    QTest::newRow("in a folder") << QList<ZipMember>{{"hosts/HOSTS", kList}} << u"HOSTS"_qs << 1
                                 << kList;
    // Both members go to the same output file, so the count is 2 while one file remains, with the
    // content of b/hosts.
    QTest::newRow("two folders, the later one wins")
        << QList<ZipMember>{{"a/HOSTS", "first\r\n"}, {"README", "x"}, {"b/hosts", kList}}
        << u"HOSTS"_qs << 2 << kList;
    QTest::newRow("no such member")
        << QList<ZipMember>{{"README", "x"}} << u"HOSTS"_qs << 0 << QByteArray();
    // The whole last part of the path must match, not just its ending.
    QTest::newRow("a name that only ends like it")
        << QList<ZipMember>{{"MYHOSTS", "x"}} << u"HOSTS"_qs << 0 << QByteArray();
    QTest::newRow("climbing name lands in the folder")
        << QList<ZipMember>{{"../../HOSTS", kList}} << u"HOSTS"_qs << 1 << kList;
    QTest::newRow("absolute name lands in the folder")
        << QList<ZipMember>{{"/etc/HOSTS", kList}} << u"HOSTS"_qs << 1 << kList;
    // The backslash is taken as a folder separator here too, so the file is named HOSTS and not
    // "win\HOSTS".
    QTest::newRow("backslash folder")
        << QList<ZipMember>{{"win\\HOSTS", kList}} << u"HOSTS"_qs << 1 << kList;
    // An empty member still counts as extracted and still creates its file.
    QTest::newRow("empty member") << QList<ZipMember>{{"HOSTS", QByteArray()}} << u"HOSTS"_qs << 1
                                  << QByteArray();
}

void TestZipExtract::extractsMatchingMembers()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(QString, memberName);
    QFETCH(int, count);
    QFETCH(QByteArray, result);
    QTemporaryDir root;
    // Two levels deep, so that "../../HOSTS" would land in the root if followed, where the last
    // check would find it next to hosts.zip.
    const QString out = root.filePath(u"app/deep"_qs);
    QVERIFY(QDir().mkpath(out));
    const QString archive = root.filePath(u"hosts.zip"_qs);
    QVERIFY(writeZip(archive, members));
    const Result<int> extracted = extractMembers(archive, memberName, out);
    QVERIFY2(extracted.ok(), qPrintable(extracted ? QString() : extracted.error().message));
    QCOMPARE(*extracted, count);
    QCOMPARE(filesIn(out), count ? QStringList{memberName} : QStringList{});
    // With no match there is no file to read; the listing above has already checked that.
    if (count)
        QCOMPARE(readBytes(QDir(out).filePath(memberName)), result);
    // Nothing lands beside or above the output folder.
    QCOMPARE(filesIn(root.filePath(u"app"_qs)), QStringList{});
    QCOMPARE(filesIn(root.path()), QStringList{u"hosts.zip"_qs});
}

void TestZipExtract::refusesBadArchives_data()
{
    QTest::addColumn<QByteArray>("archive"); // empty: built from the members below
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QString>("message");
    // Refused before the directory was read (no download date is then recorded), rather than
    // failed on a member.
    QTest::addColumn<bool>("refused");
    QTest::newRow("not an archive") << QByteArray("<html>Not found</html>") << QList<ZipMember>{}
                                    << u"Cannot open the archive"_qs << true;
    QTest::newRow("encrypted member")
        << QByteArray() << QList<ZipMember>{{"HOSTS", kList, false, true}} << u"is encrypted"_qs
        << false;
    // 3,145,728 bytes against a limit of 1,048,576. Equal bytes deflate to very little, so the
    // archive itself stays under its own size limit and the unpacked size is what fails.
    QTest::newRow("bomb") << QByteArray() << QList<ZipMember>{{"HOSTS", QByteArray(3 << 20, '0')}}
                          << u"unpacks to more than"_qs << false;
    // Each member is 614,400 bytes and fits alone; together they make 1,228,800, so the limit has
    // to be applied to the sum. The first may already be written when the second fails.
    QTest::newRow("bomb over two members")
        << QByteArray()
        << QList<ZipMember>{{"a/HOSTS", QByteArray(600 << 10, '0')},
                            {"b/HOSTS", QByteArray(600 << 10, '0')}}
        << u"unpacks to more than"_qs << false;
    // Refused from the end record, before libzip reads (and allocates for) the directory.
    QTest::newRow("claims more entries than allowed")
        << claimingEntries(60000) << QList<ZipMember>{} << u"has too many entries"_qs << true;
    QTest::newRow("ZIP64 claims three million entries")
        << claimingEntries(3000000) << QList<ZipMember>{} << u"has too many entries"_qs << true;
    // Stored without compression, so the archive is larger than its 102,400 bytes of content and
    // passes 65,536, while the content is well within the unpacked limit.
    QTest::newRow("larger than allowed")
        << QByteArray() << QList<ZipMember>{{"HOSTS", QByteArray(100 << 10, '0'), true}}
        << u"is larger than 65536 bytes"_qs << true;
}

void TestZipExtract::refusesBadArchives()
{
    QFETCH(QByteArray, archive);
    QFETCH(QList<ZipMember>, members);
    QFETCH(QString, message);
    QFETCH(bool, refused);
    QTemporaryDir root;
    const QString path = root.filePath(u"hosts.zip"_qs);
    if (archive.isEmpty())
        QVERIFY(writeZip(path, members));
    else
        writeBytes(path, archive);
    const QString out = root.filePath(u"app"_qs);
    QVERIFY(QDir().mkpath(out));
    // The limits are, in order, 1 MiB unpacked, 100 entries and 65,536 bytes for the archive. The
    // rows above are sized to break one of them at a time.
    const Result<int> extracted = extractMembers(path, u"HOSTS"_qs, out, {1 << 20, 100, 64 << 10});
    QVERIFY(!extracted.ok());
    QVERIFY2(extracted.error().message.contains(message), qPrintable(extracted.error().message));
    // The kind separates an archive turned down as a whole from one that failed on a member, so it
    // is checked in both directions.
    QCOMPARE(extracted.error().kind == ErrorKind::Refused, refused);
    // A member that failed leaves nothing behind (an earlier complete one may stay).
    for (const QString& name : filesIn(out))
        QVERIFY2(name == u"HOSTS"_qs && members.size() > 1, qPrintable(name));
}

void TestZipExtract::sizesClaimedByTheArchiveAreNotTrusted()
{
    QTemporaryDir root;
    const QString path = root.filePath(u"hosts.zip"_qs);
    QVERIFY(writeZip(path, {{"HOSTS", QByteArray(3 << 20, 'x')}}));
    // Claim 100 bytes unpacked, in the local header and in the central directory.
    QByteArray bytes = readBytes(path);
    // Overwrites four bytes at a given distance from the first place the signature occurs; the
    // archive keeps its length, so its other offsets stay valid.
    const auto patch = [&bytes](const QByteArray& signature, int offset) {
        const qsizetype at = bytes.indexOf(signature);
        QVERIFY(at >= 0);
        const char small[4] = {100, 0, 0, 0};
        bytes.replace(at + offset, 4, small, 4);
    };
    // The unpacked size lies 22 bytes into a local header but 24 into a central one, hence the two
    // offsets.
    patch(QByteArray("PK\x03\x04", 4), 22);
    patch(QByteArray("PK\x01\x02", 4), 24);
    writeBytes(path, bytes);
    const QString out = root.filePath(u"app"_qs);
    QVERIFY(QDir().mkpath(out));
    // The claimed 100 bytes would pass the 1 MiB limit, so a check of the headers alone would let
    // the 3 MiB through. Any error will do here, as long as no partial file is left.
    const Result<int> extracted = extractMembers(path, u"HOSTS"_qs, out, {1 << 20, 100});
    QVERIFY(!extracted.ok());
    QCOMPARE(filesIn(out), QStringList{});
}

void TestZipExtract::missingArchiveIsEmpty()
{
    QTemporaryDir root;
    // An archive that is not there counts as nothing to extract: the result is ok with 0, unlike a
    // file that exists but cannot be opened as a ZIP.
    const Result<int> extracted =
        extractMembers(root.filePath(u"none.zip"_qs), u"HOSTS"_qs, root.path());
    QVERIFY(extracted.ok());
    QCOMPARE(*extracted, 0);
}

QTEST_GUILESS_MAIN(TestZipExtract)
#include "test_zip_extract.moc"
