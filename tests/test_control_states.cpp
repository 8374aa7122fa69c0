#include "session/ControlStates.h"

#include <functional>
#include <QTest>

using namespace trellowind;

// Each rule that changes the command surface, alone and where two of them meet on one control.
class TestControlStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data();
    void rules();
    void cellEditing();
    void pagesLeaveAndComeBackInOrder();
};

namespace {

using Step = std::function<void(ControlStates&)>;

// The steps a test row names, as the session applies them.
const QHash<QString, Step>& steps()
{
    static const QHash<QString, Step> all = {
        {u"first reload"_qs,
         [](ControlStates& c) {
             c.applyReadOnly(false);
             c.applyReload();
             c.applyBackupExists(false);
             c.applyHelpFile(false);
         }},
        {u"help file"_qs, [](ControlStates& c) { c.applyHelpFile(true); }},
        {u"read-only"_qs, [](ControlStates& c) { c.applyReadOnly(true); }},
        {u"writable"_qs, [](ControlStates& c) { c.applyReadOnly(false); }},
        {u"reload"_qs, [](ControlStates& c) { c.applyReload(); }},
        {u"backup"_qs, [](ControlStates& c) { c.applyBackupExists(true); }},
        {u"backup gone"_qs, [](ControlStates& c) { c.applyBackupExists(false); }},
        {u"MemoPad"_qs, [](ControlStates& c) { c.enterMemoPad(); }},
        {u"leave MemoPad"_qs, [](ControlStates& c) { c.leaveMemoPad(); }},
        {u"Whitelist"_qs, [](ControlStates& c) { c.enterWhitelistMode(); }},
        {u"leave Whitelist"_qs, [](ControlStates& c) { c.leaveWhitelistMode(); }},
        {u"transfer"_qs,
         [](ControlStates& c) {
             c.downloadPagesOff();
             c.downloadMenusOff();
         }},
        {u"transfer ends"_qs,
         [](ControlStates& c) {
             c.downloadPagesOn();
             c.downloadMenusOn();
             c.hideCancelDownload();
         }},
    };
    return all;
}

// "shown", "hidden", "enabled", "disabled", or a caption in quotes.
void row(const char* name, const QStringList& applied, const char* control, const QString& expected)
{
    QTest::newRow(name) << applied << QString::fromLatin1(control) << expected;
}

} // namespace

void TestControlStates::rules_data()
{
    QTest::addColumn<QStringList>("applied");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");
    const QStringList start{u"first reload"_qs};
    const auto then = [&](const QStringList& more) { return start + more; };

    // At start-up: everything enabled except these, two buttons hidden.
    row("start: Cancel Download hidden", start, "JvNavPanelButton15", u"hidden"_qs);
    row("start: help file hidden", start, "JvNavPanelButton19", u"hidden"_qs);
    row("start: Restore Backup", start, "MenuItem1", u"disabled"_qs);
    row("start: Save...", start, "MenuItem24", u"disabled"_qs);
    row("start: Exit Memopad", start, "MenuItem27", u"disabled"_qs);
    row("start: Save and Exit Whitelist", start, "SaveandExitWhitelist1", u"disabled"_qs);
    row("start: Exit Whitelist", start, "MenuItem32", u"disabled"_qs);
    row("start: MemoPad shown", start, "JvNavPanelButton16", u"shown"_qs);
    row("start: DNS check shown", start, "JvNavPanelButton18", u"shown"_qs);
    row("start: Sort File", start, "JvNavPanelButton9", u"enabled"_qs);
    row("start: toggle caption", start, "JvNavPanelButton1", u"\"Make ReadOnly?\""_qs);

    row("help file shown", then({u"help file"_qs}), "JvNavPanelButton19", u"shown"_qs);

    // Read-only file.
    for (const char* gated :
         {"JvNavPanelButton2", "JvNavPanelButton3", "JvNavPanelButton6", "JvNavPanelButton7",
          "JvNavPanelButton8", "JvNavPanelButton9", "JvNavPanelButton10", "JvNavPanelButton13",
          "JvNavPanelButton14", "JvNavPanelButton15", "JvNavPanelButton16", "JvNavPanelButton17",
          "Deleteline3", "DeleteLineAddtoWhitelist2", "ToggleComment1", "SG"}) {
        QTest::addRow("read-only locks %s", gated)
            << then({u"read-only"_qs}) << QString::fromLatin1(gated) << u"disabled"_qs;
        QTest::addRow("writable again unlocks %s", gated)
            << then({u"read-only"_qs, u"writable"_qs}) << QString::fromLatin1(gated)
            << u"enabled"_qs;
    }
    for (const char* open : {"JvNavPanelButton11", "JvNavPanelButton12", "Edit1", "MenuItem7",
                             "CopyLinetoClipboard1", "JvNavPanelButton18", "Edit2"})
        QTest::addRow("read-only leaves %s", open)
            << then({u"read-only"_qs}) << QString::fromLatin1(open) << u"enabled"_qs;
    row("read-only: toggle caption", then({u"read-only"_qs}), "JvNavPanelButton1",
        u"\"Make Writeable?\""_qs);

    // Every reload and the backup.
    row("backup enables Restore Backup", then({u"backup"_qs}), "MenuItem1", u"enabled"_qs);
    row("backup gone", then({u"backup"_qs, u"backup gone"_qs}), "MenuItem1", u"disabled"_qs);

    // MemoPad mode.
    const QStringList memo = then({u"MemoPad"_qs});
    for (const char* page :
         {"JvNavPanelPage1", "JvNavPanelPage2", "JvNavPanelPage3", "JvNavPanelPage4"})
        QTest::addRow("MemoPad hides %s", page)
            << memo << QString::fromLatin1(page) << u"hidden"_qs;
    row("MemoPad: Tools caption", memo, "JvNavPanelPage5", u"\"MemoPad Mode\""_qs);
    row("MemoPad: WhiteList...", memo, "JvNavPanelButton17", u"disabled"_qs);
    row("MemoPad: search box", memo, "Edit2", u"disabled"_qs);
    row("MemoPad: <<", memo, "JvXPButton1", u"disabled"_qs);
    row("MemoPad: >>", memo, "JvXPButton2", u"disabled"_qs);
    row("MemoPad: Save...", memo, "MenuItem24", u"enabled"_qs);
    row("MemoPad: Exit Memopad", memo, "MenuItem27", u"enabled"_qs);
    row("MemoPad: Open in MemoPad", memo, "MenuItem22", u"disabled"_qs);
    const QStringList memoLeft = memo + QStringList{u"leave MemoPad"_qs, u"reload"_qs};
    row("MemoPad left: pages back", memoLeft, "JvNavPanelPage1", u"shown"_qs);
    row("MemoPad left: Tools caption", memoLeft, "JvNavPanelPage5", u"\"&Tools\""_qs);
    row("MemoPad left: search box", memoLeft, "Edit2", u"enabled"_qs);
    row("MemoPad left: Save...", memoLeft, "MenuItem24", u"disabled"_qs);
    row("MemoPad left: Open in MemoPad", memoLeft, "MenuItem22", u"enabled"_qs);

    // Whitelist mode.
    const QStringList white = then({u"Whitelist"_qs});
    row("Whitelist hides File Handling", white, "JvNavPanelPage1", u"hidden"_qs);
    row("Whitelist: Tools caption", white, "JvNavPanelPage5", u"\"Whitelist Mode\""_qs);
    row("Whitelist: MemoPad...", white, "JvNavPanelButton16", u"disabled"_qs);
    row("Whitelist: search box", white, "Edit2", u"disabled"_qs);
    row("Whitelist: Remove Whitelist Items", white, "MenuItem28", u"disabled"_qs);
    row("Whitelist: Add in Whitelist Items", white, "AddinWhitelistItems1", u"disabled"_qs);
    row("Whitelist: View/Edit Whitelist", white, "MenuItem30", u"disabled"_qs);
    row("Whitelist: Save and Exit Whitelist", white, "SaveandExitWhitelist1", u"enabled"_qs);
    row("Whitelist: Exit Whitelist", white, "MenuItem32", u"enabled"_qs);
    const QStringList whiteLeft = white + QStringList{u"leave Whitelist"_qs};
    row("Whitelist left: View/Edit Whitelist", whiteLeft, "MenuItem30", u"enabled"_qs);
    row("Whitelist left: Exit Whitelist", whiteLeft, "MenuItem32", u"disabled"_qs);
    row("Whitelist left: MemoPad...", whiteLeft, "JvNavPanelButton16", u"enabled"_qs);
    row("Whitelist left: Help page", whiteLeft, "JvNavPanelPage4", u"shown"_qs);
    row("Whitelist left: Tools caption", whiteLeft, "JvNavPanelPage5", u"\"&Tools\""_qs);

    // A transfer in progress.
    const QStringList transfer = then({u"transfer"_qs});
    row("transfer: Cancel Download shown", transfer, "JvNavPanelButton15", u"shown"_qs);
    row("transfer: Cancel Download enabled", transfer, "JvNavPanelButton15", u"enabled"_qs);
    row("transfer: MVPs Hosts...", transfer, "JvNavPanelButton13", u"disabled"_qs);
    row("transfer: HpHosts...", transfer, "JvNavPanelButton14", u"disabled"_qs);
    row("transfer: Download page stays", transfer, "JvNavPanelPage3", u"shown"_qs);
    for (const char* page :
         {"JvNavPanelPage1", "JvNavPanelPage2", "JvNavPanelPage4", "JvNavPanelPage5"}) {
        QTest::addRow("transfer hides %s", page)
            << transfer << QString::fromLatin1(page) << u"hidden"_qs;
        QTest::addRow("transfer disables %s", page)
            << transfer << QString::fromLatin1(page) << u"disabled"_qs;
        QTest::addRow("transfer end brings back %s", page)
            << transfer + QStringList{u"transfer ends"_qs} << QString::fromLatin1(page)
            << u"enabled"_qs;
    }
    row("transfer end: Cancel Download hidden", then({u"transfer"_qs, u"transfer ends"_qs}),
        "JvNavPanelButton15", u"hidden"_qs);
    row("transfer end: MVPs Hosts...", then({u"transfer"_qs, u"transfer ends"_qs}),
        "JvNavPanelButton13", u"enabled"_qs);

    // Two rules on one control: the one applied last wins.
    row("read-only, then transfer: Cancel Download", then({u"read-only"_qs, u"transfer"_qs}),
        "JvNavPanelButton15", u"enabled"_qs);
    row("transfer, then read-only: Cancel Download", then({u"transfer"_qs, u"read-only"_qs}),
        "JvNavPanelButton15", u"disabled"_qs);
    row("read-only, then transfer end: MVPs Hosts...",
        then({u"read-only"_qs, u"transfer"_qs, u"transfer ends"_qs}), "JvNavPanelButton13",
        u"enabled"_qs);
    row("MemoPad left, reload read-only: WhiteList...",
        then({u"MemoPad"_qs, u"leave MemoPad"_qs, u"read-only"_qs, u"reload"_qs}),
        "JvNavPanelButton17", u"disabled"_qs);
    row("read-only, then Whitelist left: MemoPad...",
        then({u"read-only"_qs, u"Whitelist"_qs, u"leave Whitelist"_qs}), "JvNavPanelButton16",
        u"enabled"_qs);
    row("MemoPad, then reload: Open in MemoPad", then({u"MemoPad"_qs, u"reload"_qs}), "MenuItem22",
        u"enabled"_qs);
    row("Whitelist, then reload: Exit Whitelist", then({u"Whitelist"_qs, u"reload"_qs}),
        "MenuItem32", u"disabled"_qs);
    row("backup, then reload without one", then({u"backup"_qs, u"reload"_qs, u"backup gone"_qs}),
        "MenuItem1", u"disabled"_qs);
}

void TestControlStates::rules()
{
    QFETCH(QStringList, applied);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    ControlStates states;
    for (const QString& step : applied) {
        QVERIFY2(steps().contains(step), qPrintable(step));
        steps().value(step)(states);
    }
    const ControlState s = states.state(control);
    if (expected == u"shown"_qs)
        QVERIFY(s.visible);
    else if (expected == u"hidden"_qs)
        QVERIFY(!s.visible);
    else if (expected == u"enabled"_qs)
        QVERIFY(s.enabled);
    else if (expected == u"disabled"_qs)
        QVERIFY(!s.enabled);
    else
        QCOMPARE(u'"' + s.caption + u'"', expected);
}

void TestControlStates::cellEditing()
{
    ControlStates states;
    QVERIFY(!states.cellEditing());
    QVERIFY(states.beginCellEdit());
    QVERIFY(!states.state(u"SG"_qs).wholeRows);
    states.endCellEdit();
    QVERIFY(states.state(u"SG"_qs).wholeRows);
    // A read-only table is never edited.
    states.applyReadOnly(true);
    QVERIFY(!states.beginCellEdit());
    QVERIFY(states.state(u"SG"_qs).wholeRows);
    states.applyReadOnly(false);
    QVERIFY(states.beginCellEdit());
}

void TestControlStates::pagesLeaveAndComeBackInOrder()
{
    // The window puts each page back at its own place; the order the rules hide and show them
    // in is what it sees.
    ControlStates states;
    QStringList seen;
    QHash<QString, bool> shown;
    connect(&states, &ControlStates::changed, this, [&](const QString& name) {
        const bool visible = states.state(name).visible;
        if (name.startsWith(u"JvNavPanelPage"_qs) && shown.value(name, true) != visible)
            seen << name + (visible ? u" on"_qs : u" off"_qs);
        shown[name] = visible;
    });
    states.enterMemoPad();
    states.leaveMemoPad();
    const QStringList editorOrder = {u"JvNavPanelPage1 off"_qs, u"JvNavPanelPage2 off"_qs,
                                     u"JvNavPanelPage3 off"_qs, u"JvNavPanelPage4 off"_qs,
                                     u"JvNavPanelPage4 on"_qs,  u"JvNavPanelPage3 on"_qs,
                                     u"JvNavPanelPage2 on"_qs,  u"JvNavPanelPage1 on"_qs};
    QCOMPARE(seen, editorOrder);
    seen.clear();
    states.enterWhitelistMode();
    states.leaveWhitelistMode();
    QCOMPARE(seen, editorOrder);
    seen.clear();
    states.downloadPagesOff();
    states.downloadPagesOn();
    QCOMPARE(seen, (QStringList{u"JvNavPanelPage1 off"_qs, u"JvNavPanelPage2 off"_qs,
                                u"JvNavPanelPage4 off"_qs, u"JvNavPanelPage5 off"_qs,
                                u"JvNavPanelPage5 on"_qs, u"JvNavPanelPage4 on"_qs,
                                u"JvNavPanelPage2 on"_qs, u"JvNavPanelPage1 on"_qs}));
}

QTEST_GUILESS_MAIN(TestControlStates)
#include "test_control_states.moc"
