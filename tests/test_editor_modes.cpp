/*
 * Checks how hosts and whitelist text travels between disk, editor and session. The first test
 * runs the two conversion functions alone, from file bytes to editor text and back. The others
 * drive a session built on a scratch hosts file: a mode is opened, the text it returns stands in
 * for the editor window, and a save or an exit follows. They then compare the bytes on disk, the
 * session's table and the state of the controls, because a mode has to put back on exit everything
 * it hid or disabled.
 */
#include "session/EditorSession.h"
#include "session/EditorText.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// Reads control states through the session, so no window is needed. The helpers return values
// instead of using QVERIFY, which on failure would leave only the helper and let the test run on.
struct Fixture : SessionFixture
{
    using SessionFixture::SessionFixture;
    bool enabled(ControlId id) const { return session.controls().state(id).enabled; }
    bool visible(ControlId id) const { return session.controls().state(id).visible; }
    QString toolsCaption() const
    {
        return session.controls().state(ControlId::JvNavPanelPage5).caption;
    }
    // Back to normal: every page, the Tools caption, the buttons and the search.
    bool normal() const
    {
        // Both editor modes hide pages 1 to 4 and keep page 5 under another caption, so the pages
        // and the caption must both be checked to know that a mode has ended.
        for (ControlId page :
             {ControlId::JvNavPanelPage1, ControlId::JvNavPanelPage2, ControlId::JvNavPanelPage3,
              ControlId::JvNavPanelPage4, ControlId::JvNavPanelPage5}) {
            if (!visible(page))
                return false;
        }
        // Menu items are not covered here; tests that depend on them check them separately after
        // the exit.
        return toolsCaption() == u"&Tools"_qs && enabled(ControlId::JvNavPanelButton16) &&
               enabled(ControlId::JvNavPanelButton17) && enabled(ControlId::Edit2) &&
               enabled(ControlId::JvXPButton1) && enabled(ControlId::JvXPButton2);
    }
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. Each session
// test builds its own Fixture, so no test relies on what an earlier one left.
class TestEditorModes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textRoundTrips_data();
    void textRoundTrips();
    void memoPadStates();
    void exitDropsUnsavedEdits();
    void saveHostsThenExitReloads();
    void saveAs_data();
    void saveAs();
    void unsavedNonUtf8FileComesBackUnchanged();
    void capacity();
    void whitelistMode_data();
    void whitelistMode();
};

void TestEditorModes::textRoundTrips_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved"); // the file the unedited text writes back
    QTest::addColumn<bool>("utf8");
    QTest::newRow("CR LF kept") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n") << true;
    QTest::newRow("LF kept") << QByteArray("a\nb\n") << QByteArray("a\nb\n") << true;
    // A lone CR splits a line but is not written back: a, b and c are three lines, all ended with
    // LF, the last one included.
    QTest::newRow("lone CR becomes the file's end")
        << QByteArray("a\nb\rc") << QByteArray("a\nb\nc\n") << true;
    // The same split in a CR LF file: the lone CR and the missing final break both come out as CR
    // LF.
    QTest::newRow("CR LF file, lone CR")
        << QByteArray("a\r\nb\rc") << QByteArray("a\r\nb\r\nc\r\n") << true;
    QTest::newRow("one line without a break gets LF")
        << QByteArray("a") << QByteArray("a\n") << true;
    // Unlike the single letter above, no text gets no break, so an empty file stays at zero bytes.
    QTest::newRow("empty file") << QByteArray() << QByteArray() << true;
    QTest::newRow("empty lines kept")
        << QByteArray("a\r\n\r\n\r\nb\r\n") << QByteArray("a\r\n\r\n\r\nb\r\n") << true;
    QTest::newRow("UTF-8") << QByteArray("m\xc3\xbcnchen.example\r\n")
                           << QByteArray("m\xc3\xbcnchen.example\r\n") << true;
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xef\xbb\xbf# list\r\n") << QByteArray("\xef\xbb\xbf# list\r\n") << true;
    // These bytes are not valid UTF-8, so the flag turns false and the way back must use it to
    // give the same single bytes.
    QTest::newRow("not UTF-8: every byte back")
        << QByteArray("caf\xe9\r\n\x80\x81\xfe\xff\r\n")
        << QByteArray("caf\xe9\r\n\x80\x81\xfe\xff\r\n") << false;
    // The length 8 is needed because a QByteArray made from a bare pointer would stop at the NUL.
    // The c after it is dropped, and b gets the file's CR LF.
    QTest::newRow("NUL ends the text")
        << QByteArray("a\r\nb\0c\r\n", 8) << QByteArray("a\r\nb\r\n") << true;
}

void TestEditorModes::textRoundTrips()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QFETCH(bool, utf8);
    // The view carries an explicit size, so a NUL inside the file reaches the conversion.
    const EditorText text =
        editorTextFromFile(std::string_view(file.constData(), std::size_t(file.size())));
    QCOMPARE(text.utf8, utf8);
    // The text alone is not enough to rebuild the file: the encoding flag and the line end found
    // on loading must go back in with it.
    QCOMPARE(fileFromEditorText(text.text, text.utf8, text.lineEnd), saved);
}

void TestEditorModes::memoPadStates()
{
    Fixture f("127.0.0.1 localhost\r\n0.0.0.0 a\r\n");
    QVERIFY(f.normal());
    QVERIFY(!f.enabled(ControlId::MenuItem24));
    QVERIFY(!f.enabled(ControlId::MenuItem27));
    const Result<QString> text = f.session.modes().openInMemoPad();
    QVERIFY(text.ok());
    // The editor's text has plain LF between lines and none after the last, though the file has CR
    // LF throughout.
    QCOMPARE(*text, u"127.0.0.1 localhost\n0.0.0.0 a"_qs);
    QCOMPARE(f.session.modes().editorMode(), EditorMode::MemoPad);
    QCOMPARE(f.toolsCaption(), u"MemoPad Mode"_qs);
    for (ControlId page : {ControlId::JvNavPanelPage1, ControlId::JvNavPanelPage2,
                           ControlId::JvNavPanelPage3, ControlId::JvNavPanelPage4})
        QVERIFY2(!f.visible(page), controlName(page));
    QVERIFY(f.visible(ControlId::JvNavPanelPage5));
    QVERIFY(f.enabled(ControlId::MenuItem24) && f.enabled(ControlId::MenuItem27) &&
            !f.enabled(ControlId::MenuItem22));
    QVERIFY(!f.enabled(ControlId::JvNavPanelButton17) && !f.enabled(ControlId::Edit2) &&
            !f.enabled(ControlId::JvXPButton1) && !f.enabled(ControlId::JvXPButton2));
    // Button16 stays usable in this mode, whereas the whitelist mode disables it.
    QVERIFY(f.enabled(ControlId::JvNavPanelButton16) && f.enabled(ControlId::JvNavPanelButton18));
    QVERIFY(f.session.modes().exitMemoPad().ok());
    QCOMPARE(f.session.modes().editorMode(), EditorMode::None);
    QVERIFY(f.normal());
    // These three must return to their state before the opening, which normal() does not look at.
    QVERIFY(f.enabled(ControlId::MenuItem22) && !f.enabled(ControlId::MenuItem24) &&
            !f.enabled(ControlId::MenuItem27));
}

void TestEditorModes::exitDropsUnsavedEdits()
{
    const QByteArray hosts = "127.0.0.1 localhost\n0.0.0.0 a\n";
    Fixture f(hosts);
    QVERIFY(f.session.modes().openInMemoPad().ok());
    // The window holds the edited text; exiting without a save never hands it over.
    QVERIFY(f.session.modes().exitMemoPad().ok());
    QCOMPARE(f.file(), hosts);
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
}

void TestEditorModes::saveHostsThenExitReloads()
{
    Fixture f("127.0.0.1 localhost\n");
    QVERIFY(f.session.modes().openInMemoPad().ok());
    // The three spaces are deliberate: the file must hold the text as typed, not a table row
    // written out again with a tab.
    QVERIFY(f.session.modes()
                .saveHostsFromEditor(u"127.0.0.1 localhost\n0.0.0.0   new.example"_qs)
                .ok());
    QCOMPARE(f.file(), QByteArray("127.0.0.1 localhost\n0.0.0.0   new.example\n"));
    QCOMPARE(f.session.modes().editorMode(), EditorMode::MemoPad); // the mode goes on
    QCOMPARE(f.session.document().table().rowCount(),
             std::size_t(1)); // the table is not updated yet
    // The exit reads the file again, which is when the saved second row enters the table.
    QVERIFY(f.session.modes().exitMemoPad().ok());
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    QCOMPARE(f.session.document().table().host(1), std::string_view("new.example"));
    QVERIFY(f.session.modes().openInMemoPad().ok());
    QVERIFY(f.session.modes().saveHostsAndExitMemoPad(u"0.0.0.0 localhost"_qs).ok());
    QCOMPARE(f.file(), QByteArray("0.0.0.0 localhost\n"));
    QCOMPARE(f.session.document().localhostAddress(), std::string("0.0.0.0"));
    QVERIFY(f.normal());
}

void TestEditorModes::saveAs_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
}

void TestEditorModes::saveAs()
{
    QFETCH(bool, chosen);
    const QByteArray hosts = "127.0.0.1 localhost\n";
    Fixture f(hosts);
    QVERIFY(f.session.modes().openInMemoPad().ok());
    const QString target = f.dir.filePath(u"copy.txt"_qs);
    writeBytes(target, "overwritten without a question");
    // An empty optional plays the person cancelling the file dialog.
    f.shell.expectSaveFile(chosen ? std::optional<QString>(target) : std::nullopt);
    if (chosen)
        f.shell.expectMessage(u"File saved"_qs);
    // Cancelling is not an error: the call succeeds in both rows, and only the bytes of the target
    // tell them apart.
    QVERIFY(f.session.modes().saveEditorAs(u"x\ny"_qs).ok());
    QCOMPARE(readBytes(target),
             chosen ? QByteArray("x\ny\n") : QByteArray("overwritten without a question"));
    QCOMPARE(f.file(), hosts);
    if (chosen)
        QCOMPARE(f.shell.shownKinds.back(), MessageKind::Information);
    QVERIFY(f.shell.allShown());
}

void TestEditorModes::unsavedNonUtf8FileComesBackUnchanged()
{
    const QByteArray hosts = "127.0.0.1 localhost\r\n0.0.0.0 caf\xe9.example # \xff\xfe\r\n";
    Fixture f(hosts);
    const Result<QString> text = f.session.modes().openInMemoPad();
    QVERIFY(text.ok());
    // The text goes back unedited and without its encoding or line end, so the session must have
    // remembered both since the opening for the bytes to match.
    QVERIFY(f.session.modes().saveHostsFromEditor(*text).ok());
    QCOMPARE(f.file(), hosts);
}

void TestEditorModes::capacity()
{
    Fixture f("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    // Set before opening, since the limit is checked there. The first line alone has 19
    // characters, over the 16 allowed.
    f.session.modes().setMemoCapacity(16);
    const Result<QString> text = f.session.modes().openInMemoPad();
    QVERIFY(!text.ok());
    QCOMPARE(text.error().message, u"Text exceeds memo capacity"_qs);
    // A refused opening must leave no trace: no mode is entered and no control stays changed.
    QCOMPARE(f.session.modes().editorMode(), EditorMode::None);
    QVERIFY(f.normal());
}

void TestEditorModes::whitelistMode_data()
{
    // The marker keeps a missing file apart from an empty one, which the first row needs: saving
    // empty text creates a file of zero bytes.
    QTest::addColumn<QByteArray>("before"); // "<none>": no whitelist file
    QTest::addColumn<bool>("save");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("no file, saved empty: an empty file")
        << QByteArray("<none>") << true << QByteArray();
    QTest::newRow("no file, exit: still none")
        << QByteArray("<none>") << false << QByteArray("<none>");
    QTest::newRow("exit leaves the file as it was")
        << QByteArray("a.example\nb.example") << false << QByteArray("a.example\nb.example");
}

void TestEditorModes::whitelistMode()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, save);
    QFETCH(QByteArray, after);
    Fixture f("127.0.0.1 localhost\n0.0.0.0 a\n");
    if (before != "<none>")
        writeBytes(f.session.appFiles().whitelistPath(), before);
    const Result<QString> text = f.session.modes().viewEditWhitelist();
    QVERIFY(text.ok());
    // A missing whitelist opens as empty text, not as an error.
    QCOMPARE(*text, before == "<none>" ? QString() : QString::fromLatin1(before));
    QCOMPARE(f.toolsCaption(), u"Whitelist Mode"_qs);
    QVERIFY(!f.enabled(ControlId::JvNavPanelButton16) && !f.enabled(ControlId::Edit2));
    QVERIFY(!f.enabled(ControlId::MenuItem28) && !f.enabled(ControlId::AddinWhitelistItems1) &&
            !f.enabled(ControlId::MenuItem30));
    QVERIFY(f.enabled(ControlId::SaveandExitWhitelist1) && f.enabled(ControlId::MenuItem32));
    QVERIFY(!f.visible(ControlId::JvNavPanelPage1) && !f.visible(ControlId::JvNavPanelPage4));
    if (save)
        QVERIFY(f.session.modes().saveAndExitWhitelist(QString()).ok());
    else
        f.session.modes().exitWhitelist();
    // Existence is tested first so that a missing file turns into the marker and can be compared
    // with the row.
    QCOMPARE(QFile::exists(f.session.appFiles().whitelistPath())
                 ? readBytes(f.session.appFiles().whitelistPath())
                 : QByteArray("<none>"),
             after);
    QVERIFY(f.normal());
    QVERIFY(f.enabled(ControlId::MenuItem28) && f.enabled(ControlId::MenuItem30) &&
            !f.enabled(ControlId::SaveandExitWhitelist1) && !f.enabled(ControlId::MenuItem32));
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2)); // the table is not touched
}

// Runs without a GUI application. The moc file is included after it because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestEditorModes)
#include "test_editor_modes.moc"
