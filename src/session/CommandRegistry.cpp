/*
 * Keeps one constant table in which a command id is tied to its CLI word, its control, its gate
 * and the function that runs it, so that the window and the CLI offer the same commands. A caller
 * finds an entry by id or by word, asks refusal() whether its control allows it now, fills a
 * CommandCall and calls run with the session. Most of the run functions only forward to a part of
 * the session; results come back in the CommandCall, failures in the Status. run does not ask
 * refusal() itself, so the caller has to do so first.
 */
#include "session/CommandRegistry.h"

#include "edit/RowFilter.h"
#include "session/BlocklistTransfer.h"
#include "session/EditorSession.h"
#include "session/FileCommands.h"
#include "session/HistoryCommands.h"
#include "session/LineCommands.h"
#include "session/ListCommands.h"
#include "session/ListSubscriptions.h"
#include "session/SystemCommands.h"
#include "session/TableDocument.h"
#include "session/TextEditorModes.h"
#include "session/WhitelistCommands.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace trellowind {

namespace {

using A = Arguments;
using C = CommandId;
using I = ControlId;
using Call = CommandCall;
using Session = EditorSession;

// Prints the rows `rowAt(0)` to `rowAt(count - 1)` of the table as Address, TAB, Host, each
// after its number and a TAB when `numbered`, a megabyte at a time: the text of two million
// rows is never held whole.
template <typename RowAt>
void printRows(const HostTable& table, std::size_t count, RowAt rowAt, bool numbered,
               std::ostream& out)
{
    // The flush threshold, 1,048,576 bytes. The buffer may run past it by a few bytes but never by
    // 32: a row starts with at most kBlock - 1 bytes used, and a 64-bit number of 20 digits and
    // its TAB bring that to kBlock + 20.
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    // Room for a row number, its TAB and the three separators besides a full block.
    const std::unique_ptr<char[]> block(new char[kBlock + 32]);
    // Bytes waiting in the block. At the top of the row loop this is below kBlock, which is what
    // the unchecked writes of the number and the separators rely on.
    std::size_t used = 0;
    // Hands the waiting bytes to the stream and starts the block again. With nothing waiting it
    // writes zero bytes, so it may be called at any time.
    const auto flush = [&] {
        out.write(block.get(), static_cast<std::streamsize>(used));
        used = 0;
    };
    // Adds a field of any length and leaves at most kBlock bytes used, so that the separator
    // written straight after it still lands in the spare room.
    const auto put = [&](std::string_view bytes) {
        // A field is not split across two blocks by this copy: with 1,048,570 bytes used and a
        // host of 10, the sum of 1,048,580 is over the limit, so the block goes out first and the
        // host starts the next one at 0.
        if (used + bytes.size() > kBlock) {
            flush();
            // A field longer than a whole block would not fit even an empty one, so it goes
            // straight to the stream. The flush before it keeps the output in order, and used
            // stays 0 afterwards.
            if (bytes.size() > kBlock) {
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                return;
            }
        }
        // memcpy must not be given a null pointer, even for zero bytes.
        if (!bytes.empty()) // an empty view may have no data at all
            std::memcpy(block.get() + used, bytes.data(), bytes.size());
        used += bytes.size();
    };
    for (std::size_t i = 0; i < count; ++i) {
        // The caller's mapping turns the position in the output into a row of the table: the same
        // number for show, the i-th match for grep.
        const std::size_t row = rowAt(i);
        if (numbered) {
            // The table counts rows from 0 and people from 1, hence row + 1. The 24 bytes allowed
            // are more than the 20 digits a 64-bit number can have, so the conversion cannot run
            // out of room and its error code is not looked at.
            const auto end =
                std::to_chars(block.get() + used, block.get() + used + 24, row + 1).ptr;
            used = static_cast<std::size_t>(end - block.get());
            block[used++] = '\t';
        }
        // When the number has carried used past kBlock, this call flushes even for an empty
        // address, which restores the spare room for the TAB that follows.
        put(table.address(row));
        block[used++] = '\t';
        put(table.host(row));
        block[used++] = '\n';
        if (used >= kBlock)
            flush();
    }
    // Sends the last, partly filled block; a table smaller than one block is written here alone.
    flush();
}

// Prints every row in table order without numbers. call.out is dereferenced untested, so the
// caller must set it before running this command; the same holds for grep.
Status show(Session& s, Call& call)
{
    const HostTable& table = s.document().table();
    printRows(
        table, table.rowCount(), [](std::size_t row) { return row; }, false, *call.out);
    return {};
}

// The window shows a failed or cancelled download and goes on; a cron job needs to see it
// (the error says so). One that did not start is no failure.
Status outcomeStatus(const Status& done)
{
    // Both conditions are needed: a declined command that carries a DeclineReason other than None
    // keeps its error, as do cancelled and failed transfers. The error is read only after !done
    // has shown that there is one.
    if (!done && done.error().kind == ErrorKind::Declined &&
        done.error().declined == DeclineReason::None)
        return {};
    return done;
}

// Runs the update check, then takes the text to print from the caption of Label2, so the caption
// must be read after the check and not before. Without an output stream the check still runs and
// just prints nothing.
Status checkUpdateReport(Session& s, Call& call)
{
    const Status checked = s.transfer().checkForUpdate(call.list);
    // The raw status is tested here, before outcomeStatus softens it. A check the person declined
    // therefore prints no report, although the command may still end as a success.
    if (checked && call.out) {
        QString report = s.controls().state(I::Label2).caption;
        // The pair replaced is line feed then carriage return, in that order: "a\n\rb" becomes
        // "a\nb", while a "\r\n" would be left as it is.
        report.replace(u"\n\r"_qs, u"\n"_qs);
        *call.out << report.toStdString() << '\n';
    }
    return outcomeStatus(checked);
}

// Shared by both search directions. The search is given call.row as its row, and the outcome goes
// into the call: exactly one of foundRow and notFound is set here.
Status search(Session& s, Call& call, LineCommands::SearchDirection direction)
{
    const auto result = s.lines().search(call.row, call.text, direction);
    if (result.found)
        call.foundRow = result.row;
    else
        call.notFound = true;
    // Finding nothing is still a success, so a caller that wants to tell the two apart has to look
    // at notFound, not at the Status.
    return {};
}

// Collects the matching rows first and then prints them with their numbers. No match gives empty
// output and a success; unlike search it does not set notFound.
Status grep(Session& s, Call& call)
{
    const HostTable& table = s.document().table();
    const auto rows = matchingRows(table, RowSearch(call.text));
    // The number printed belongs to the row in the table, not to the match: matches at indexes 4
    // and 9 print as 5 and 10, the numbers that the ROWS commands count by. Capturing rows by
    // reference is enough because printRows calls the lambda only before it returns.
    printRows(
        table, rows.size(), [&rows](std::size_t i) { return std::size_t(rows[i]); }, true,
        *call.out);
    return {};
}

// Turns the result of opening a text mode into what the caller shows. On failure editorOpened
// stays unset, so the caller does not switch to an editor without a text.
Status openEditor(Result<QString> text, Call& call)
{
    if (!text)
        return text.error();
    // An empty text still sets the optional: test whether it has a value, not whether the string
    // is empty, to know that the editor opened.
    call.editorOpened = *text;
    return {};
}

// Reports success whatever becomes of the launch; nothing about the browser reaches the Status.
Status launch(Session& s, WebLink link)
{
    s.system().launchWebsite(link);
    return {};
}

// The commands the CLI names come first, in the order its usage lists them.
constexpr Command kCommands[] = {
    {C::ShowTable, "show", "", A::None,
     "print the table: Address, TAB, Host, one row per line", std::nullopt, Gate::None,
     nullptr, std::nullopt, show},
    {C::SaveTable, "save", "", A::None,
     "write the table back, as ending a cell edit does", I::SG, Gate::ReadOnly,
     nullptr, std::nullopt,
     [](Session& s, Call&) { return s.document().saveTable(s.document().hostsPath()); }},
    {C::SortFile, "sort", "", A::None,
     "Sort File: sort, drop duplicates and comments",
     I::JvNavPanelButton9, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.files().sortFileCommand(); }},
    {C::ReplaceHostsFile, "replace", "FILE", A::File, "replace the hosts file by FILE",
     I::JvNavPanelButton3, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.files().replaceHostsFileCommand(); }},
    {C::MergeHostsFile, "merge", "FILE", A::File, "merge FILE into the hosts file, then sort",
     I::JvNavPanelButton3, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.files().mergeHostsFileCommand(); }},
    {C::AppendHostsFile, "append", "FILE", A::File, "append FILE to the hosts file",
     I::JvNavPanelButton3, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.files().appendHostsFileCommand(); }},
    {C::RemoveBlocking, "remove-blocking", "", A::None,
     "Remove All Blocking Entries: drop the blocking entries",
     I::JvNavPanelButton6, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.lines().removeAllBlockingEntries(); }},
    {C::AddLine, "add-line", "TEXT", A::Text,
     "Add Line: TEXT is \"ADDRESS HOST\", as in the entry box", I::JvNavPanelButton7,
     Gate::ReadOnly, nullptr, I::Edit1,
     [](Session& s, Call& call) -> Status {
         // Only a caller with an entry box sets takeText. For it the write is confirmed first, and
         // the box is emptied only after that; without takeText the line goes directly to addLine.
         // call.text is a QString held by the call, so emptying the box does not take the text
         // away from addLine.
         if (call.takeText) {
             TW_TRY(s.document().confirmTableWrite());
             call.takeText();
         }
         return s.lines().addLine(call.text);
     }},
    {C::DeleteLine, "delete-line", "ROWS", A::Rows,
     "delete lines ROWS (1 is the first; lists: 3,7,10-20)", I::MenuItem5,
     Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call& call) {
         // Several rows go down in one call, so the indexes all refer to the table as it was
         // chosen from. A list of one is ignored in favour of row: {2, 6, 9} uses the list, while
         // {} and {6} use call.row, which the caller must therefore fill too. toggle-comment and
         // whitelist-delete choose in the same way.
         return call.rows.size() > 1 ? s.lines().deleteLinesCommand(call.rows)
                                     : s.lines().deleteLineCommand(call.row);
     }},
    {C::ToggleComment, "toggle-comment", "ROWS", A::Rows,
     "comment lines ROWS out with #, or back in", I::JvNavPanelButton8, Gate::ReadOnly, nullptr,
     std::nullopt,
     [](Session& s, Call& call) {
         return call.rows.size() > 1 ? s.lines().toggleComments(call.rows)
                                     : s.lines().toggleComment(call.row);
     }},
    {C::SwapLocalhost, "swap-localhost", "", A::None,
     "Swap Localhost: 127.0.0.1 entries to 0.0.0.0, or back", I::JvNavPanelButton10,
     Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.lines().swapLocalhost(); }},
    {C::SearchForward, "search", "TEXT", A::Text,
     "search from line 1 as \">>\" does; print its number", std::nullopt, Gate::None,
     nullptr, I::Edit2,
     [](Session& s, Call& call) { return search(s, call, LineCommands::SearchDirection::Forward); }},
    {C::Grep, "grep", "TEXT", A::Text,
     "print lines holding TEXT: ROW, TAB, Address, TAB, Host",
     std::nullopt, Gate::None, nullptr, std::nullopt, grep},
    {C::DeleteAddToWhitelist, "whitelist-delete", "ROWS", A::Rows,
     "Delete Line/Add into Whitelist on lines ROWS", I::DeleteAddtoWhiteleist1, Gate::ReadOnly,
     nullptr, std::nullopt,
     [](Session& s, Call& call) {
         return call.rows.size() > 1 ? s.whitelist().deleteAddToWhitelist(call.rows)
                                     : s.whitelist().deleteAddToWhitelist(call.row);
     }},
    {C::RemoveWhitelist, "whitelist-remove", "", A::None,
     "Remove Whitelist Items: drop every whitelisted host", I::MenuItem28, Gate::ReadOnly, nullptr,
     std::nullopt, [](Session& s, Call&) { return s.whitelist().removeWhitelistItems(); }},
    {C::AddInWhitelist, "whitelist-add", "", A::None,
     "Add in Whitelist Items: put the whitelisted hosts back", I::AddinWhitelistItems1,
     Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.whitelist().addInWhitelistItems(); }},
    // A backup is brought back through the same menu, so both are locked together.
    {C::CreateBackup, "backup", "", A::None, "Create Backup: write the table to the backup file",
     I::CreateBackup1, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.files().createBackup(); }},
    {C::RestoreBackup, "restore-backup", "", A::None,
     "Restore Backup: the backup becomes the hosts file", I::MenuItem1, Gate::ReadOnly,
     "there is no backup file; make one with backup", std::nullopt,
     [](Session& s, Call&) { return s.files().restoreBackupCommand(); }},
    // The history is read on a read-only hosts file too; bringing a version back is locked.
    {C::ShowHistory, "history", "", A::None,
     "list the kept versions of the hosts file, newest first",
     std::nullopt, Gate::None, nullptr, std::nullopt, printHistory},
    {C::RestoreVersion, "restore-version", "N", A::Number,
     "bring back version N (its number in history)", I::HistoryButton,
     Gate::ReadOnly, nullptr, std::nullopt, restoreVersion},
    {C::History, nullptr, "", A::None, "", I::HistoryButton, Gate::ReadOnly, nullptr,
     std::nullopt, [](Session&, Call&) { return Status{}; }},
    {C::Undo, nullptr, "", A::None, "", I::HistoryButton, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.history().undo(); }},
    {C::Redo, nullptr, "", A::None, "", I::HistoryButton, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.history().redo(); }},
    // Offered on a read-only hosts file too: the stock file is the way back from a broken one.
    {C::RestoreDefault, "restore-default", "", A::None, "write the stock hosts file",
     I::JvNavPanelButton12, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.files().restoreDefaultHostsCommand(); }},
    {C::Download, "download", "LIST MODE", A::ListAndMode,
     "LIST: mvps, hphosts; MODE: merge, replace, replace-sort",
     I::JvNavPanelButton13, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call& call) -> Status {
         // The CLI's form: a download the person declined ends as a success, whereas the window's
         // own download entries further down hand back the status as it came. The true that closes
         // this entry sets transfers, so progress is shown.
         return outcomeStatus(s.transfer().downloadCommand(call.list, call.kind));
     },
     true},
    {C::CheckUpdate, "check-update", "LIST", A::List,
     "Check For Update: the date of LIST (mvps, hphosts)", I::JvNavPanelButton13,
     Gate::ReadOnly, nullptr, std::nullopt, checkUpdateReport},
    {C::CheckDnsService, "dns-status", "", A::None,
     "Check DNS Service: is a local caching resolver running", std::nullopt, Gate::None, nullptr,
     std::nullopt,
     [](Session& s, Call&) {
         // The Status says only that the check was made; whether a resolver runs is not part of
         // it, so a script cannot read that from the success returned here.
         s.system().checkDnsService();
         return Status{};
     }},
    {C::ToggleReadOnly, "read-only", "", A::None,
     "Make ReadOnly? / Make Writeable?: toggle the protection",
     I::JvNavPanelButton1, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.files().toggleReadOnly(); }},
    // The blocklist subscriptions: lists.ini is the program's own file, so only the update,
    // which writes the hosts file, is locked by the read-only hosts file.
    {C::ShowLists, "lists", "", A::JsonFlag,
     "the subscribed lists, one a line; --json for scripts",
     std::nullopt, Gate::None, nullptr, std::nullopt, showListsCommand},
    {C::AddList, "list-add", "NAME URL", A::NameAndAddress,
     "subscribe to URL as NAME (https:// unless written out)", std::nullopt,
     Gate::None, nullptr, std::nullopt, addListCommand},
    {C::RemoveList, "list-remove", "NAME", A::Text, "drop the list NAME and its cached copy",
     std::nullopt, Gate::None, nullptr, std::nullopt, removeListCommand},
    {C::EnableList, "list-enable", "NAME", A::Text, "take the list NAME into the next update",
     std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call& call) { return enableListCommand(s, call, true); }},
    {C::DisableList, "list-disable", "NAME", A::Text,
     "leave the list NAME out of the next update", std::nullopt, Gate::None, nullptr,
     std::nullopt, [](Session& s, Call& call) { return enableListCommand(s, call, false); }},
    {C::UpdateLists, "update", "", A::None,
     "rebuild the lists' block from every list that is on", std::nullopt,
     Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call& call) { return updateListsCommand(s, call, std::nullopt); }, true},
    {C::WhyBlocked, "why", "NAME", A::HostName,
     "the lines that map NAME, its lists, its whitelist line",
     std::nullopt, Gate::None, nullptr, std::nullopt, whyCommand},

    // The window's own.
    {C::CheckUpdateMvps, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr,
     std::nullopt, [](Session& s, Call&) { return s.transfer().checkForUpdate(Blocklist::Mvps); }},
    {C::MergeMvps, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Merge); }},
    {C::ReplaceMvps, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr,
     std::nullopt,
     [](Session& s, Call&) { return s.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Replace); }},
    {C::ReplaceSortMvps, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr,
     std::nullopt,
     [](Session& s, Call&) {
         // The list and the kind are fixed here because a menu item has no arguments, so call.list
         // and call.kind are not read. The status is returned unmapped, which leaves
         // ErrorKind::Declined visible to the window.
         return s.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::ReplaceAndSort);
     }},
    {C::VisitMvps, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return launch(s, WebLink::MvpsHosts); }},
    {C::CheckUpdateHp, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr,
     std::nullopt, [](Session& s, Call&) { return s.transfer().checkForUpdate(Blocklist::HpHosts); }},
    {C::MergeHp, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.transfer().downloadCommand(Blocklist::HpHosts, DownloadKind::Merge); }},
    {C::ReplaceHp, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call&) {
         return s.transfer().downloadCommand(Blocklist::HpHosts, DownloadKind::Replace);
     }},
    {C::ReplaceSortHp, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr,
     std::nullopt,
     [](Session& s, Call&) {
         return s.transfer().downloadCommand(Blocklist::HpHosts, DownloadKind::ReplaceAndSort);
     }},
    {C::VisitHp, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return launch(s, WebLink::HpHosts); }},
    // A transfer rewrites the hosts file at its end.
    // The controls of the lists are the window's to add; the update refuses a read-only hosts
    // file itself until then.
    {C::UpdateAllLists, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr,
     std::nullopt,
     [](Session& s, Call& call) { return updateListsCommand(s, call, std::nullopt); }, true},
    {C::UpdateList, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call& call) { return updateListsCommand(s, call, call.text); }, true},
    {C::EditList, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call& call) {
         // The order is present name, new name, address. All three are QStrings, so the compiler
         // would not notice two of them swapped.
         return s.subscriptions().editList(call.text, call.newName, call.address);
     }},
    // The window opens its dialog over subscriptions(); nothing to do in the core.
    {C::ManageLists, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session&, Call&) { return Status{}; }},
    {C::CancelDownload, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr,
     std::nullopt,
     [](Session& s, Call&) {
         // One button stops whichever transfer runs: a blocklist download or a lists update.
         if (s.subscriptions().updating())
             s.subscriptions().cancelUpdate();
         else
             s.transfer().cancelDownload();
         // Success here means that the request to stop was made. A cancelled blocklist download
         // reports ErrorKind::Cancelled through the command that started it.
         return Status{};
     }},
    {C::OpenMemoPad, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call& call) { return openEditor(s.modes().openInMemoPad(), call); }},
    {C::SaveHosts, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr, std::nullopt,
     [](Session& s, Call& call) { return s.modes().saveHostsFromEditor(call.editorText()); }},
    {C::SaveAs, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call& call) { return s.modes().saveEditorAs(call.editorText()); }},
    {C::SaveHostsExitMemoPad, nullptr, "", A::None, "", std::nullopt, Gate::ReadOnly, nullptr,
     std::nullopt,
     [](Session& s, Call& call) { return s.modes().saveHostsAndExitMemoPad(call.editorText()); }},
    {C::ExitMemoPad, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.modes().exitMemoPad(); }},
    {C::ViewEditWhitelist, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr,
     std::nullopt,
     [](Session& s, Call& call) { return openEditor(s.modes().viewEditWhitelist(), call); }},
    {C::SaveExitWhitelist, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr,
     std::nullopt,
     [](Session& s, Call& call) { return s.modes().saveAndExitWhitelist(call.editorText()); }},
    {C::ExitWhitelist, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) {
         s.modes().exitWhitelist();
         return Status{};
     }},
    {C::ViewHelpFile, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) {
         s.system().viewHelpFile();
         return Status{};
     }},
    {C::VisitHome, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return launch(s, WebLink::Home); }},
    {C::Donate, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return launch(s, WebLink::Donate); }},
    {C::VisitForum, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return launch(s, WebLink::Forum); }},
    {C::CopyHostsFile, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call&) { return s.lines().copyHostsToClipboard(); }},
    {C::CopyDomain, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, std::nullopt,
     [](Session& s, Call& call) {
         s.lines().copyDomain(call.row);
         return Status{};
     }},
    {C::SearchBackward, nullptr, "", A::None, "", std::nullopt, Gate::None, nullptr, I::Edit2,
     [](Session& s, Call& call) { return search(s, call, LineCommands::SearchDirection::Backward); }},
};

} // namespace

// The span refers to a constant array with static storage, so it and pointers to its entries stay
// valid for the whole run of the program. Its order is that of the table, which the CLI's usage
// follows.
std::span<const Command> commandRegistry()
{
    return kCommands;
}

// Looks through the table from the start and returns the first entry with this id, so an id should
// appear once: a second entry would never be found. Null means that no entry has it, which callers
// such as leadsToGate must expect.
const Command* findCommand(CommandId id)
{
    for (const Command& command : kCommands) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

// Finds a command by the exact word typed; case counts, and no abbreviation is accepted, so
// neither "Sort" nor "sor" finds "sort". Null stands for an unknown word.
const Command* findCommandWord(QStringView word)
{
    for (const Command& command : kCommands) {
        // Entries that only the window offers have a null word. Skipping them keeps an empty word
        // from the command line from matching one, since a null string and an empty one compare
        // equal in Qt.
        if (command.word && word == QLatin1StringView(command.word))
            return &command;
    }
    return nullptr;
}

// Follows a control down through its menus until a command with this gate turns up. For a button
// whose menu holds a submenu with one ReadOnly item, the answer is true for the item, the submenu
// and the button. The parent links of the surface must not form a loop, or the recursion would not
// end.
bool leadsToGate(ControlId id, Gate gate)
{
    const ControlSpec* spec = findControl(id);
    if (!spec)
        return false;
    // A control without a registered command gives null here and is judged by its menu alone. A
    // command with another gate does not settle the matter either, as the control may open a menu
    // as well.
    if (const Command* command = findCommand(spec->command); command && command->gate == gate)
        return true;
    // A menu button names the menu it opens in a field of its own, while a submenu is the parent
    // of its items under its own name. Other kinds open nothing, so their own command has already
    // decided.
    const char* menu = spec->kind == ControlKind::MenuButton ? spec->menu
                       : spec->kind == ControlKind::SubMenu  ? spec->name
                                                             : nullptr;
    if (!menu)
        return false;
    for (const ControlSpec& item : commandSurface()) {
        // The string_view makes this a comparison of the characters and not of two pointers. It
        // also means that parent must never be null; one gated item is enough to end the walk.
        if (std::string_view(item.parent) == menu && leadsToGate(item.id, gate))
            return true;
    }
    return false;
}

// Judges by the state of the controls alone and does not read command.gate: a gated command is
// refused here because its control is disabled. Whoever locks the controls must therefore have
// done so before this is asked.
std::optional<QString> refusal(const Command& command, const EditorSession& session)
{
    // A command tied to no control is never refused here, even with Gate::ReadOnly, as in the
    // entry for update; such a command has to turn down a read-only file while it runs.
    if (!command.control)
        return std::nullopt;
    const ControlState state = session.controls().state(*command.control);
    const std::optional<ControlId> owner = menuOwnerOf(*command.control);
    // An enabled item behind a disabled button cannot be reached in the window, so the CLI refuses
    // it too. An item without an owning button depends on its own state only.
    const bool reachable = !owner || session.controls().state(*owner).enabled;
    if (state.enabled && reachable)
        return std::nullopt;
    // The message uses the caption the person sees, and the CLI word when the control has none.
    QString caption = state.caption.isEmpty() ? QString::fromUtf8(command.word) : state.caption;
    // The ampersand marks the access key in a caption and is not part of the name: "&Undo" is
    // quoted as "Undo".
    caption.remove(u'&');
    // The first reason that applies wins. With a read-only hosts file and no backup,
    // restore-backup names the read-only file; once the file is writeable, it says that there is
    // no backup. The general wording is left for commands with no text of their own.
    const QString why = session.document().hostsReadOnly()
                            ? u"the hosts file is read-only (read-only makes it writeable)"_qs
                        : command.unavailable ? QString::fromUtf8(command.unavailable)
                                              : u"it is disabled now"_qs;
    return u"\""_qs + caption + u"\" is not available: "_qs + why;
}

} // namespace trellowind
