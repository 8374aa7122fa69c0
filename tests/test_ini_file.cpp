/*
 * Checks how IniFile reads and edits ini text, and how loadIniFile treats paths it cannot read
 * from. Qt Test runs a slot once for each row of its _data partner, and QFETCH finds columns by
 * name, so names and types must agree in both. The write tests set one key and compare the whole
 * output, so a change to an untouched line fails too.
 */
#include "common/IniFile.h"
#include "io/SettingsFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;

class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void missingFileIsEmpty();
    void keepsBytes_data();
    void keepsBytes();
};

void TestIniFile::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value"); // "<none>" when the key is absent
    QTest::newRow("plain") << u"[Skin]\nTheme=Blue\n"_qs << u"Blue"_qs;
    QTest::newRow("names ignore case") << u"[skin]\ntheme = Olive \n"_qs << u"Olive"_qs;
    QTest::newRow("value keeps case") << u"[Skin]\nTheme=blue\n"_qs << u"blue"_qs;
    // The C++ escape stands for one backslash: the text holds a,b\c. QSettings would split it at
    // the comma and unescape it.
    QTest::newRow("commas and backslashes as written")
        << u"[Skin]\nTheme=a,b\\c\n"_qs << u"a,b\\c"_qs;
    QTest::newRow("other section") << u"[Other]\nTheme=Blue\n"_qs << u"<none>"_qs;
    QTest::newRow("comment is no key") << u"[Skin]\n;Theme=Blue\n"_qs << u"<none>"_qs;
    QTest::newRow("first section of a name") << u"[Skin]\nTheme=A\n[Skin]\nTheme=B\n"_qs << u"A"_qs;
    QTest::newRow("CRLF") << u"[Skin]\r\nTheme=Silver\r\n"_qs << u"Silver"_qs;
    QTest::newRow("garbage") << u"\x01\x02 not an ini ]["_qs << u"<none>"_qs;
}

void TestIniFile::reads()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QCOMPARE(IniFile::parse(text).value(u"Skin"_qs, u"Theme"_qs).value_or(u"<none>"_qs), value);
}

void TestIniFile::writes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("new file") << QString() << u"[Skin]\nTheme=Blue\n"_qs;
    // The key keeps its spelling, but the blanks around the equals sign go: "THEME = Olive"
    // becomes "THEME=Blue".
    QTest::newRow("replaces, keeps the rest")
        << u"; mine\n[Skin]\nTHEME = Olive\nOther=1\n[Downloads]\nMVPsHosts=x\n"_qs
        << u"; mine\n[Skin]\nTHEME=Blue\nOther=1\n[Downloads]\nMVPsHosts=x\n"_qs;
    // The new key goes above the blank line that ends the section, not below it.
    QTest::newRow("adds key to section") << u"[Skin]\nOther=1\n\n[Downloads]\nA=b\n"_qs
                                         << u"[Skin]\nOther=1\nTheme=Blue\n\n[Downloads]\nA=b\n"_qs;
    QTest::newRow("adds section") << u"[Downloads]\nA=b\n"_qs
                                  << u"[Downloads]\nA=b\n\n[Skin]\nTheme=Blue\n"_qs;
    QTest::newRow("keeps CRLF") << u"[Skin]\r\nTheme=Olive\r\n"_qs
                                << u"[Skin]\r\nTheme=Blue\r\n"_qs;
}

void TestIniFile::writes()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    IniFile ini = IniFile::parse(before);
    ini.setValue(u"Skin"_qs, u"Theme"_qs, u"Blue"_qs);
    QCOMPARE(ini.toText(), after);
}

void TestIniFile::missingFileIsEmpty()
{
    QTemporaryDir dir;
    const Result<IniFile> ini = loadIniFile(dir.filePath(u"none.ini"_qs));
    // A missing file is a success with no keys; only a failed read is an error.
    QVERIFY(ini.ok());
    QVERIFY(!ini->value(u"Skin"_qs, u"Theme"_qs));
    QVERIFY(!loadIniFile(dir.path()).ok()); // a directory cannot be read
}

void TestIniFile::keepsBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // A lone \xe9 is not valid UTF-8: decoding and encoding the line again would replace it.
    QTest::newRow("Latin-1 line of another program")
        << QByteArray("[Other]\nName=caf\xe9\n[Skin]\nTheme=Olive\n")
        << QByteArray("[Other]\nName=caf\xe9\n[Skin]\nTheme=Blue\n");
    QTest::newRow("UTF-8 line") << QByteArray("[Other]\nName=caf\xc3\xa9\n")
                                << QByteArray("[Other]\nName=caf\xc3\xa9\n\n[Skin]\nTheme=Blue\n");
    // Were the mark taken as part of the first line, [Skin] would not be found and a second
    // section would be added.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Skin]\nTheme=Olive\n")
                                     << QByteArray("\xEF\xBB\xBF[Skin]\nTheme=Blue\n");
}

void TestIniFile::keepsBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    IniFile ini = IniFile::parseBytes(before);
    ini.setValue(u"Skin"_qs, u"Theme"_qs, u"Blue"_qs);
    QCOMPARE(ini.toBytes(), after);
}

QTEST_APPLESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
