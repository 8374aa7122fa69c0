/*
 * Applies named sequences of rules to a fresh ControlStates and checks the visibility, enabled
 * state or caption they leave on one control. The same steps also feed a search through the
 * command surface, from a control up through its menus to a page or the grid, which tells whether
 * a command can still be run. That search compares a writable, a read-only and a again-writable
 * surface for every registered command. Further tests check that the registry and the surface
 * agree, how cell editing depends on the read-only rule, and the order in which pages are hidden
 * and shown.
 */
#include "session/CommandRegistry.h"
#include "session/ControlStates.h"

#include <functional>
#include <memory>
#include <QSet>
#include <QTest>
#include <string_view>

using namespace trellowind;

// Lets a ControlId be stored in a QVariant, which the test data columns and QFETCH rely on.
Q_DECLARE_METATYPE(trellowind::ControlId)

// Each rule that changes the command surface, alone and where two of them meet on one control.
class TestControlStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data();
    void rules();
    void readOnlyLocksEveryWayToAGatedCommand_data();
    void readOnlyLocksEveryWayToAGatedCommand();
    void everySurfaceCommandIsRegisteredOnce();
    void cellEditing();
    void pagesLeaveAndComeBackInOrder();
};

namespace {

using Step = std::function<void(ControlStates&)>;

// The steps a test row names, as the session applies them.
const QHash<QString, Step>& steps()
{
    // Built once and shared by all rows. A name missing here gives an empty std::function, and
    // calling that throws, so a new step has to be added to this table before a row uses it.
    static const QHash<QString, Step> all = {
        {u"first reload"_qs,
         [](ControlStates& c) {
             // A first load is four rules in a row: writable, reloaded, no backup, no help file.
             // Later steps such as "backup" or "help file" then change just their own part of this
             // state.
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
             // A transfer is two separate rules, one for the pages and one for the menus, and a
             // row needs both to see the whole effect.
             c.downloadPagesOff();
             c.downloadMenusOff();
         }},
        {u"transfer ends"_qs,
         [](ControlStates& c) {
             // Ending a transfer undoes both rules and then hides the cancel button, which neither
             // of the other two calls is named for.
             c.downloadPagesOn();
             c.downloadMenusOn();
             c.hideCancelDownload();
         }},
    };
    return all;
}

// "shown", "hidden", "enabled", "disabled", or a caption in quotes.
void row(const char* name, const QStringList& applied, ControlId control, const QString& expected)
{
    // The values must be streamed in the order the columns were added in rules_data(): steps,
    // control, expected text.
    QTest::newRow(name) << applied << control << expected;
}

// Builds a new object for each call, so sequences never influence each other. It comes back by
// pointer because a QObject cannot be copied.
std::unique_ptr<ControlStates> afterSteps(const QStringList& applied)
{
    auto states = std::make_unique<ControlStates>();
    // Order matters: where two rules set the same control, the later step decides. The name is not
    // checked here; rules() does that before calling.
    for (const QString& step : applied)
        steps().value(step)(*states);
    return states;
}

// The menu a control opens, if any.
const char* menuOf(const ControlSpec& spec)
{
    // A menu button names the menu it opens in a field of its own, while a submenu is itself the
    // menu and goes by its own name. Any other kind opens nothing and gives null.
    if (spec.kind == ControlKind::MenuButton)
        return spec.menu;
    return spec.kind == ControlKind::SubMenu ? spec.name : nullptr;
}

// Whether a person can run `command` from the surface: some enabled control runs it, and
// every menu on the way there is opened by an enabled control on a shown, enabled page, or by
// the grid while its cells may be used.
bool reachable(const ControlStates& states, CommandId command)
{
    // Both flags are needed, because they are set apart from each other: the cancel button, for
    // one, starts hidden but enabled.
    const auto usable = [&](const ControlSpec& spec) {
        const ControlState s = states.state(spec.id);
        return s.visible && s.enabled;
    };
    // Answers whether a person can get as far as the named page, menu or item. It is a
    // std::function so that the lambda can call itself while climbing from parent to parent.
    std::function<bool(const char*)> openable = [&](const char* name) -> bool {
        // The grid's popup is reached through the grid and not through a page, so the enabled
        // state of the grid alone decides.
        if (std::string_view(name) == kGridPopup)
            return states.state(ControlId::SG).enabled;
        // A parent name that belongs to no control counts as a dead end, so a misspelt parent
        // makes its commands unreachable.
        const ControlSpec* control = findControl(name);
        if (!control)
            return false;
        // A page is the top of the climb; nothing above it has to be open.
        if (control->kind == ControlKind::Page)
            return usable(*control);
        // A menu is not judged by its own state but by whoever opens it. Several controls may open
        // the same menu, and one usable opener whose own parent can be opened is enough.
        if (control->kind == ControlKind::Menu) {
            for (const ControlSpec& opener : commandSurface()) {
                // The null test has to come first, since a string_view must not be built from a
                // null pointer. The recursion into the opener's parent comes last, after the cheap
                // checks.
                if (menuOf(opener) && std::string_view(menuOf(opener)) == name && usable(opener) &&
                    openable(opener.parent))
                    return true;
            }
            return openable(control->parent); // the grid's popup
        }
        // Other controls, such as a submenu, must be usable themselves and also sit somewhere that
        // can be opened.
        return usable(*control) && openable(control->parent);
    };
    // A command may sit on more than one control, so the search goes on until one of them works.
    // It gives false only after the whole surface has been tried.
    for (const ControlSpec& spec : commandSurface()) {
        if (spec.command == command && usable(spec) && openable(spec.parent))
            return true;
    }
    return false;
}

} // namespace

// Each row is a list of steps, one control and what is expected of it. Only that one property is
// checked, so a control with two effects needs two rows, as Cancel Download has during a transfer:
// shown and enabled.
void TestControlStates::rules_data()
{
    QTest::addColumn<QStringList>("applied");
    QTest::addColumn<ControlId>("control");
    QTest::addColumn<QString>("expected");
    const QStringList start{u"first reload"_qs};
    // Puts the first load in front of the steps given, so that rows start from the state of a
    // freshly loaded file and not from a bare ControlStates.
    const auto then = [&](const QStringList& more) { return start + more; };

    // At start-up: everything enabled except these, two buttons hidden.
    row("start: Cancel Download hidden", start, ControlId::JvNavPanelButton15, u"hidden"_qs);
    row("start: help file hidden", start, ControlId::JvNavPanelButton19, u"hidden"_qs);
    row("start: Restore Backup", start, ControlId::MenuItem1, u"disabled"_qs);
    row("start: Save...", start, ControlId::MenuItem24, u"disabled"_qs);
    row("start: Exit Memopad", start, ControlId::MenuItem27, u"disabled"_qs);
    row("start: Save and Exit Whitelist", start, ControlId::SaveandExitWhitelist1, u"disabled"_qs);
    row("start: Exit Whitelist", start, ControlId::MenuItem32, u"disabled"_qs);
    row("start: MemoPad shown", start, ControlId::JvNavPanelButton16, u"shown"_qs);
    row("start: DNS check shown", start, ControlId::JvNavPanelButton18, u"shown"_qs);
    row("start: Sort File", start, ControlId::JvNavPanelButton9, u"enabled"_qs);
    // The inner quotes mark the expected text as a caption; without them rules() could not tell a
    // caption from a word such as shown.
    row("start: toggle caption", start, ControlId::JvNavPanelButton1, u"\"Make ReadOnly?\""_qs);

    row("help file shown", then({u"help file"_qs}), ControlId::JvNavPanelButton19, u"shown"_qs);

    // Read-only file.
    for (ControlId gated :
         {ControlId::JvNavPanelButton2, ControlId::JvNavPanelButton3, ControlId::JvNavPanelButton6,
          ControlId::JvNavPanelButton7, ControlId::JvNavPanelButton8, ControlId::JvNavPanelButton9,
          ControlId::JvNavPanelButton10, ControlId::JvNavPanelButton13,
          ControlId::JvNavPanelButton14, ControlId::JvNavPanelButton15,
          ControlId::JvNavPanelButton16, ControlId::JvNavPanelButton17, ControlId::Deleteline3,
          ControlId::DeleteLineAddtoWhitelist2, ControlId::ToggleComment1, ControlId::SG}) {
        // The cancel button is in this list although it is hidden at this point: read-only
        // disables it all the same. The control's name goes into the row name, so a failure tells
        // which one broke.
        QTest::addRow("read-only locks %s", controlName(gated))
            << then({u"read-only"_qs}) << gated << u"disabled"_qs;
        // The way back is checked for the same controls, so a control added to the lock but
        // forgotten in the unlock shows up here.
        QTest::addRow("writable again unlocks %s", controlName(gated))
            << then({u"read-only"_qs, u"writable"_qs}) << gated << u"enabled"_qs;
    }
    // The other half of the rule: these stay enabled on a read-only file, so locking too much
    // fails as well as locking too little.
    for (ControlId open : {ControlId::JvNavPanelButton11, ControlId::JvNavPanelButton12,
                           ControlId::Edit1, ControlId::MenuItem7, ControlId::CopyLinetoClipboard1,
                           ControlId::JvNavPanelButton18, ControlId::Edit2})
        QTest::addRow("read-only leaves %s", controlName(open))
            << then({u"read-only"_qs}) << open << u"enabled"_qs;
    row("read-only: toggle caption", then({u"read-only"_qs}), ControlId::JvNavPanelButton1,
        u"\"Make Writeable?\""_qs);

    // Every reload and the backup.
    row("backup enables Restore Backup", then({u"backup"_qs}), ControlId::MenuItem1, u"enabled"_qs);
    // The backup state follows the last call, so the item that was just enabled is disabled again.
    row("backup gone", then({u"backup"_qs, u"backup gone"_qs}), ControlId::MenuItem1,
        u"disabled"_qs);

    // MemoPad mode.
    const QStringList memo = then({u"MemoPad"_qs});
    for (ControlId page : {ControlId::JvNavPanelPage1, ControlId::JvNavPanelPage2,
                           ControlId::JvNavPanelPage3, ControlId::JvNavPanelPage4})
        QTest::addRow("MemoPad hides %s", controlName(page)) << memo << page << u"hidden"_qs;
    // The fifth page is not hidden in this mode. It stays and its caption names the mode instead.
    row("MemoPad: Tools caption", memo, ControlId::JvNavPanelPage5, u"\"MemoPad Mode\""_qs);
    row("MemoPad: WhiteList...", memo, ControlId::JvNavPanelButton17, u"disabled"_qs);
    row("MemoPad: search box", memo, ControlId::Edit2, u"disabled"_qs);
    row("MemoPad: <<", memo, ControlId::JvXPButton1, u"disabled"_qs);
    row("MemoPad: >>", memo, ControlId::JvXPButton2, u"disabled"_qs);
    row("MemoPad: Save...", memo, ControlId::MenuItem24, u"enabled"_qs);
    row("MemoPad: Exit Memopad", memo, ControlId::MenuItem27, u"enabled"_qs);
    row("MemoPad: Open in MemoPad", memo, ControlId::MenuItem22, u"disabled"_qs);
    // Leaving is followed by a reload here, so these rows describe the two steps together and do
    // not show which of them restores a control.
    const QStringList memoLeft = memo + QStringList{u"leave MemoPad"_qs, u"reload"_qs};
    row("MemoPad left: pages back", memoLeft, ControlId::JvNavPanelPage1, u"shown"_qs);
    row("MemoPad left: Tools caption", memoLeft, ControlId::JvNavPanelPage5, u"\"&Tools\""_qs);
    row("MemoPad left: search box", memoLeft, ControlId::Edit2, u"enabled"_qs);
    row("MemoPad left: Save...", memoLeft, ControlId::MenuItem24, u"disabled"_qs);
    row("MemoPad left: Open in MemoPad", memoLeft, ControlId::MenuItem22, u"enabled"_qs);

    // Whitelist mode.
    const QStringList white = then({u"Whitelist"_qs});
    // Of the pages hidden in this mode only the first is checked here;
    // pagesLeaveAndComeBackInOrder() covers all four.
    row("Whitelist hides File Handling", white, ControlId::JvNavPanelPage1, u"hidden"_qs);
    row("Whitelist: Tools caption", white, ControlId::JvNavPanelPage5, u"\"Whitelist Mode\""_qs);
    row("Whitelist: MemoPad...", white, ControlId::JvNavPanelButton16, u"disabled"_qs);
    row("Whitelist: search box", white, ControlId::Edit2, u"disabled"_qs);
    row("Whitelist: Remove Whitelist Items", white, ControlId::MenuItem28, u"disabled"_qs);
    row("Whitelist: Add in Whitelist Items", white, ControlId::AddinWhitelistItems1,
        u"disabled"_qs);
    row("Whitelist: View/Edit Whitelist", white, ControlId::MenuItem30, u"disabled"_qs);
    row("Whitelist: Save and Exit Whitelist", white, ControlId::SaveandExitWhitelist1,
        u"enabled"_qs);
    row("Whitelist: Exit Whitelist", white, ControlId::MenuItem32, u"enabled"_qs);
    // No reload follows, unlike the MemoPad rows above, so leaving the mode must restore all of
    // these by itself.
    const QStringList whiteLeft = white + QStringList{u"leave Whitelist"_qs};
    row("Whitelist left: View/Edit Whitelist", whiteLeft, ControlId::MenuItem30, u"enabled"_qs);
    row("Whitelist left: Exit Whitelist", whiteLeft, ControlId::MenuItem32, u"disabled"_qs);
    row("Whitelist left: MemoPad...", whiteLeft, ControlId::JvNavPanelButton16, u"enabled"_qs);
    row("Whitelist left: Help page", whiteLeft, ControlId::JvNavPanelPage4, u"shown"_qs);
    row("Whitelist left: Tools caption", whiteLeft, ControlId::JvNavPanelPage5, u"\"&Tools\""_qs);

    // A transfer in progress.
    const QStringList transfer = then({u"transfer"_qs});
    // Starts out hidden, so both the page and the button have to be showing for a person to stop
    // the transfer.
    row("transfer: Cancel Download shown", transfer, ControlId::JvNavPanelButton15, u"shown"_qs);
    row("transfer: Cancel Download enabled", transfer, ControlId::JvNavPanelButton15,
        u"enabled"_qs);
    row("transfer: MVPs Hosts...", transfer, ControlId::JvNavPanelButton13, u"disabled"_qs);
    row("transfer: HpHosts...", transfer, ControlId::JvNavPanelButton14, u"disabled"_qs);
    // The third page is the one exception; the four pages in the loop below leave.
    row("transfer: Download page stays", transfer, ControlId::JvNavPanelPage3, u"shown"_qs);
    for (ControlId page : {ControlId::JvNavPanelPage1, ControlId::JvNavPanelPage2,
                           ControlId::JvNavPanelPage4, ControlId::JvNavPanelPage5}) {
        QTest::addRow("transfer hides %s", controlName(page)) << transfer << page << u"hidden"_qs;
        // Hidden and disabled are checked in separate rows because a page could lose one without
        // the other.
        QTest::addRow("transfer disables %s", controlName(page))
            << transfer << page << u"disabled"_qs;
        // Only the enabled state is checked after the transfer. That the pages are shown again,
        // and in which order, is left to pagesLeaveAndComeBackInOrder().
        QTest::addRow("transfer end brings back %s", controlName(page))
            << transfer + QStringList{u"transfer ends"_qs} << page << u"enabled"_qs;
    }
    row("transfer end: Cancel Download hidden", then({u"transfer"_qs, u"transfer ends"_qs}),
        ControlId::JvNavPanelButton15, u"hidden"_qs);
    row("transfer end: MVPs Hosts...", then({u"transfer"_qs, u"transfer ends"_qs}),
        ControlId::JvNavPanelButton13, u"enabled"_qs);

    // Two rules on one control: the one applied last wins.
    row("read-only, then transfer: Cancel Download", then({u"read-only"_qs, u"transfer"_qs}),
        ControlId::JvNavPanelButton15, u"enabled"_qs);
    // The same two steps as the row before, swapped, with the opposite result: the transfer
    // enables the button and read-only then disables it.
    row("transfer, then read-only: Cancel Download", then({u"transfer"_qs, u"read-only"_qs}),
        ControlId::JvNavPanelButton15, u"disabled"_qs);
    row("read-only, then transfer end: MVPs Hosts...",
        then({u"read-only"_qs, u"transfer"_qs, u"transfer ends"_qs}), ControlId::JvNavPanelButton13,
        u"enabled"_qs);
    // The file turns read-only after the mode is left, and the reload that follows must not enable
    // the button again.
    row("MemoPad left, reload read-only: WhiteList...",
        then({u"MemoPad"_qs, u"leave MemoPad"_qs, u"read-only"_qs, u"reload"_qs}),
        ControlId::JvNavPanelButton17, u"disabled"_qs);
    row("read-only, then Whitelist left: MemoPad...",
        then({u"read-only"_qs, u"Whitelist"_qs, u"leave Whitelist"_qs}),
        ControlId::JvNavPanelButton16, u"enabled"_qs);
    // The mode is never left here. The reload alone enables the item that entering the mode had
    // disabled, which shows that a reload sets this control whatever mode is on.
    row("MemoPad, then reload: Open in MemoPad", then({u"MemoPad"_qs, u"reload"_qs}),
        ControlId::MenuItem22, u"enabled"_qs);
    // The counterpart for the other mode: entering enables the exit item and the reload disables
    // it.
    row("Whitelist, then reload: Exit Whitelist", then({u"Whitelist"_qs, u"reload"_qs}),
        ControlId::MenuItem32, u"disabled"_qs);
    row("backup, then reload without one", then({u"backup"_qs, u"reload"_qs, u"backup gone"_qs}),
        ControlId::MenuItem1, u"disabled"_qs);
}

void TestControlStates::rules()
{
    QFETCH(QStringList, applied);
    QFETCH(ControlId, control);
    QFETCH(QString, expected);
    // Catches a misspelt step and names it in the failure, before afterSteps() would call an empty
    // function.
    for (const QString& step : applied)
        QVERIFY2(steps().contains(step), qPrintable(step));
    // The state is kept by value because the ControlStates that produced it is destroyed at the
    // end of this statement.
    const ControlState s = afterSteps(applied)->state(control);
    // Anything other than the four words is taken as a caption and compared with its quotes. A
    // misspelt word therefore fails as a wrong caption and does not pass unnoticed.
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

void TestControlStates::readOnlyLocksEveryWayToAGatedCommand_data()
{
    QTest::addColumn<QStringList>("before");
    const QStringList start{u"first reload"_qs};
    // The starting states differ in what was enabled or hidden before the file turned read-only,
    // so the lock is tried after each mode or transfer has put its controls back.
    QTest::newRow("at start") << start;
    QTest::newRow("with a backup") << start + QStringList{u"backup"_qs};
    QTest::newRow("MemoPad left") << start + QStringList{u"MemoPad"_qs, u"leave MemoPad"_qs};
    QTest::newRow("transfer ended") << start + QStringList{u"transfer"_qs, u"transfer ends"_qs};
}

// Whatever state the surface is in, a read-only hosts file leaves no way to a command that the
// registry gates by it, and making the file writable again brings back every way there was.
void TestControlStates::readOnlyLocksEveryWayToAGatedCommand()
{
    QFETCH(QStringList, before);
    const auto writableStates = afterSteps(before);
    // The three surfaces are built separately from the same steps, not by changing one object, so
    // they can be compared side by side for each command.
    const auto readOnlyStates = afterSteps(before + QStringList{u"read-only"_qs});
    const auto againStates = afterSteps(before + QStringList{u"read-only"_qs, u"writable"_qs});
    const ControlStates& writable = *writableStates;
    const ControlStates& readOnly = *readOnlyStates;
    const ControlStates& again = *againStates;
    int gated = 0;
    for (const Command& command : commandRegistry()) {
        const char* what = command.word ? command.word : "a window command";
        // Checked for every command, before the gate filter below: a lock and unlock must neither
        // lose a way to an ungated command nor open a new one.
        QCOMPARE(reachable(again, command.id), reachable(writable, command.id));
        if (command.gate != Gate::ReadOnly)
            continue;
        QVERIFY2(!reachable(readOnly, command.id), what);
        // Only commands that could be reached while writable are counted, because one that is
        // never reachable passes the check above without proving anything.
        gated += reachable(writable, command.id) ? 1 : 0;
    }
    // Guards against an empty pass: if the registry lost its gates or the search found nothing,
    // the loop would succeed without testing a lock.
    QVERIFY(gated > 10); // the check above saw the commands it is about
    const ControlState toggle = readOnly.state(ControlId::JvNavPanelButton1);
    QCOMPARE(toggle.caption, u"Make Writeable?"_qs);
    QVERIFY(toggle.alert && toggle.enabled);
    // The toggle has to stay within reach on a read-only file, or a person could not make it
    // writable again.
    QVERIFY(reachable(readOnly, CommandId::ToggleReadOnly));
    QCOMPARE(writable.state(ControlId::JvNavPanelButton1).caption, u"Make ReadOnly?"_qs);
}

// The window wires each control to its command and the CLI refuses through the command's
// control: both depend on the registry knowing every command once.
void TestControlStates::everySurfaceCommandIsRegisteredOnce()
{
    // Filled in the first loop and used in the second, so the registry is read completely before
    // the surface is compared with it.
    QSet<CommandId> registered;
    QSet<QString> words;
    for (const Command& command : commandRegistry()) {
        QVERIFY2(!registered.contains(command.id), command.word);
        registered.insert(command.id);
        QVERIFY(command.run);
        // A command with no word is one for the window alone. Such commands are left out of the
        // uniqueness check, as they have no word to clash.
        if (command.word) {
            QVERIFY2(!words.contains(QString::fromUtf8(command.word)), command.word);
            words.insert(QString::fromUtf8(command.word));
        }
    }
    for (const ControlSpec& spec : commandSurface()) {
        // The name has to lead back to the same id, since menus, parents and lookups go by name
        // while the states go by id.
        QVERIFY2(controlIdOf(spec.name) == spec.id, spec.name);
        // Controls such as pages may carry no command; only those that do must have theirs
        // registered.
        if (spec.command != CommandId::None)
            QVERIFY2(registered.contains(spec.command), spec.name);
    }
    QVERIFY(controlIdOf("SG") == ControlId::SG);
    // The lookup minds upper and lower case, and a name it does not know gives a result that tests
    // as false.
    QVERIFY(!controlIdOf("Jvnavpanelbutton1"));
}

// The grid selects whole rows except while a cell is being edited, so wholeRows should be off
// between a begin that succeeds and its end.
void TestControlStates::cellEditing()
{
    ControlStates states;
    QVERIFY(!states.cellEditing());
    QVERIFY(states.beginCellEdit());
    QVERIFY(!states.state(ControlId::SG).wholeRows);
    states.endCellEdit();
    QVERIFY(states.state(ControlId::SG).wholeRows);
    // A read-only table is never edited.
    states.applyReadOnly(true);
    // A refused begin returns false and must leave whole-row selection on, as though it had not
    // been called.
    QVERIFY(!states.beginCellEdit());
    QVERIFY(states.state(ControlId::SG).wholeRows);
    states.applyReadOnly(false);
    // The refusal lasts only as long as the read-only state; nothing else has to be reset.
    QVERIFY(states.beginCellEdit());
}

void TestControlStates::pagesLeaveAndComeBackInOrder()
{
    // The window puts each page back at its own place; the order the rules hide and show them
    // in is what it sees.
    ControlStates states;
    QStringList seen;
    // The last visibility known for each control. A control not yet in it counts as shown, which
    // fits the pages of a new ControlStates.
    QHash<ControlId, bool> shown;
    // The signal carries only the id, so the slot asks for the new state and works out for itself
    // whether visibility was what changed.
    connect(&states, &ControlStates::changed, this, [&](ControlId id) {
        const bool visible = states.state(id).visible;
        // A page also reports changes of caption or enabled state. Comparing with the remembered
        // value keeps those out of the list, so only real hides and shows are recorded.
        if (findControl(id) && findControl(id)->kind == ControlKind::Page &&
            shown.value(id, true) != visible)
            seen << QString::fromUtf8(controlName(id)) + (visible ? u" on"_qs : u" off"_qs);
        // Stored after the comparison above; earlier, the old value would be lost and no change
        // would ever be seen.
        shown[id] = visible;
    });
    states.enterMemoPad();
    states.leaveMemoPad();
    // Pages 1 to 4 leave in ascending order and return in descending order. Each page that returns
    // thus finds its right-hand neighbours in place already. Page 5 is absent because it stays.
    const QStringList editorOrder = {u"JvNavPanelPage1 off"_qs, u"JvNavPanelPage2 off"_qs,
                                     u"JvNavPanelPage3 off"_qs, u"JvNavPanelPage4 off"_qs,
                                     u"JvNavPanelPage4 on"_qs,  u"JvNavPanelPage3 on"_qs,
                                     u"JvNavPanelPage2 on"_qs,  u"JvNavPanelPage1 on"_qs};
    QCOMPARE(seen, editorOrder);
    // Only the list is cleared. The remembered visibility carries over, and is right for the next
    // round because all pages are back by now.
    seen.clear();
    states.enterWhitelistMode();
    states.leaveWhitelistMode();
    QCOMPARE(seen, editorOrder);
    seen.clear();
    states.downloadPagesOff();
    states.downloadPagesOn();
    // Again the reverse order on the way back, but with another set: page 3 stays during a
    // transfer and page 5 leaves.
    QCOMPARE(seen, (QStringList{u"JvNavPanelPage1 off"_qs, u"JvNavPanelPage2 off"_qs,
                                u"JvNavPanelPage4 off"_qs, u"JvNavPanelPage5 off"_qs,
                                u"JvNavPanelPage5 on"_qs, u"JvNavPanelPage4 on"_qs,
                                u"JvNavPanelPage2 on"_qs, u"JvNavPanelPage1 on"_qs}));
}

QTEST_GUILESS_MAIN(TestControlStates)
#include "test_control_states.moc"
