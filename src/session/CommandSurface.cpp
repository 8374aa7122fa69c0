/*
 * Keeps the window's controls in one compile-time table and answers lookups on it by object name,
 * by id and by place in the menu tree. Rows stand in ControlId order, so an id doubles as a row
 * index, and a compile-time check holds the two together. Rows are linked by strings: a parent
 * names another row, or else the navigation pane or the grid, which have no row. The grid's id
 * comes right after the last row, so lookups meet it as a special case. The table never changes at
 * run time; ControlStates copies the starting values from it and keeps the live ones.
 */
#include "session/CommandSurface.h"

#include <cstring>
#include <iterator>

namespace trellowind {

namespace {

using K = ControlKind;
using C = CommandId;
using I = ControlId;

// Controls whose command is not built yet are left out rather than shown dead.
constexpr ControlSpec kSurface[] = {
    {I::JvNavPanelPage1, "JvNavPanelPage1", K::Page, kNavigationPane, "&File Handling"},
    {I::JvNavPanelButton1, "JvNavPanelButton1", K::Button, "JvNavPanelPage1", "Make ReadOnly?",
     C::ToggleReadOnly, nullptr, true, true, "object-unlocked",
     "Protect the hosts file against changes, or allow them again"},
    {I::JvNavPanelButton2, "JvNavPanelButton2", K::MenuButton, "JvNavPanelPage1",
     "Backup / Restore", C::None, "popuprecovery", true, true, "document-save-as",
     "Keep a copy of the table, or bring it back"},
    {I::popuprecovery, "popuprecovery", K::Menu, "JvNavPanelButton2", ""},
    {I::CreateBackup1, "CreateBackup1", K::MenuItem, "popuprecovery", "Create Backup",
     C::CreateBackup, nullptr, true, true, "document-save",
     "Keep a copy of the hosts file to bring back later"},
    {I::MenuItem1, "MenuItem1", K::MenuItem, "popuprecovery", "Restore Backup", C::RestoreBackup,
     nullptr, true, false, "document-open-recent",
     "Bring the hosts file back from the backup copy"},
    {I::HistoryButton, "HistoryButton", K::Button, "JvNavPanelPage1", "History...", C::History,
     nullptr, true, true, "document-open-recent",
     "The versions of the hosts file that commands replaced: see them, bring one back"},
    {I::JvNavPanelButton3, "JvNavPanelButton3", K::MenuButton, "JvNavPanelPage1",
     "Import Options...", C::None, "PopupImport", true, true, "document-import",
     "Bring in another hosts file: replace, merge or append"},
    {I::PopupImport, "PopupImport", K::Menu, "JvNavPanelButton3", ""},
    {I::ReplaceHostsFile1, "ReplaceHostsFile1", K::MenuItem, "PopupImport", "Replace Hosts File",
     C::ReplaceHostsFile, nullptr, true, true, "document-open",
     "Replace the hosts file with a file you choose"},
    {I::N1, "N1", K::Separator, "PopupImport", "-"},
    {I::MergeHostsFile1, "MergeHostsFile1", K::MenuItem, "PopupImport", "Merge Hosts File",
     C::MergeHostsFile, nullptr, true, true, "list-add",
     "Add the lines of a file you choose, then sort and remove duplicates"},
    {I::N2, "N2", K::Separator, "PopupImport", "-"},
    {I::AppendHostsFile1, "AppendHostsFile1", K::MenuItem, "PopupImport", "Append Hosts File",
     C::AppendHostsFile, nullptr, true, true, "insert-text",
     "Add the lines of a file you choose at the end, unchanged"},
    {I::JvNavPanelButton12, "JvNavPanelButton12", K::Button, "JvNavPanelPage1",
     "&Restore MS Hosts File", C::RestoreDefault, nullptr, true, true, "document-revert",
     "Replace the hosts file with the stock sample file"},

    {I::JvNavPanelPage2, "JvNavPanelPage2", K::Page, kNavigationPane, "&Editing"},
    {I::JvNavPanelButton6, "JvNavPanelButton6", K::MenuButton, "JvNavPanelPage2", "Delete...",
     C::None, "PopupDelete", true, true, "edit-delete",
     "Delete the selected line, or every blocking entry"},
    {I::PopupDelete, "PopupDelete", K::Menu, "JvNavPanelButton6", ""},
    {I::MenuItem5, "MenuItem5", K::MenuItem, "PopupDelete", "Deleteline", C::DeleteLine, nullptr,
     true, true, "edit-delete", "Delete the selected line"},
    {I::DeleteAddtoWhiteleist1, "DeleteAddtoWhiteleist1", K::MenuItem, "PopupDelete",
     "Delete/Add to Whitelist", C::DeleteAddToWhitelist, nullptr, true, true, "list-remove",
     "Delete the selected line and keep its host out from now on"},
    {I::MenuItem6, "MenuItem6", K::Separator, "PopupDelete", "-"},
    {I::RemoveAllBlockingEntries1, "RemoveAllBlockingEntries1", K::MenuItem, "PopupDelete",
     "Remove All Blocking Entries", C::RemoveBlocking, nullptr, true, true, "edit-clear",
     "Delete every line that blocks a host"},
    {I::JvNavPanelButton7, "JvNavPanelButton7", K::Button, "JvNavPanelPage2", "Add Line",
     C::AddLine, nullptr, true, true, "list-add",
     "Add the text of the box below as a new line: address, a space, host"},
    {I::Edit1, "Edit1", K::LineEdit, "JvNavPanelPage2", "", C::None, nullptr, true, true, nullptr,
     "A new line: address, a space, host. A click fills in the localhost address.", "New line"},
    {I::JvNavPanelButton8, "JvNavPanelButton8", K::Button, "JvNavPanelPage2", "&Toggle Comment",
     C::ToggleComment, nullptr, true, true, "format-text-strikethrough",
     "Comment the selected line out with #, or back in"},
    {I::JvNavPanelButton9, "JvNavPanelButton9", K::Button, "JvNavPanelPage2", "&Sort File",
     C::SortFile, nullptr, true, true, "view-sort-ascending",
     "Sort the hosts file, remove duplicates and comments, and give every blocking entry the "
     "localhost address"},
    {I::JvNavPanelButton10, "JvNavPanelButton10", K::Button, "JvNavPanelPage2", "S&wap Localhost",
     C::SwapLocalhost, nullptr, true, true, "view-refresh",
     "Switch the blocking address between 127.0.0.1 and 0.0.0.0 in every line"},
    {I::JvNavPanelButton11, "JvNavPanelButton11", K::MenuButton, "JvNavPanelPage2",
     "Copy to Clipboard...", C::None, "popupClipboard", true, true, "edit-copy",
     "Copy the hosts file or the selected host"},
    {I::popupClipboard, "popupClipboard", K::Menu, "JvNavPanelButton11", ""},
    {I::MenuItem7, "MenuItem7", K::MenuItem, "popupClipboard", "Copy Hosts File", C::CopyHostsFile,
     nullptr, true, true, "edit-copy", "Copy the whole hosts file as text"},
    {I::MenuItem8, "MenuItem8", K::MenuItem, "popupClipboard", "Copy Domain Name", C::CopyDomain,
     nullptr, true, true, "edit-copy", "Copy the host name of the selected line"},

    {I::JvNavPanelPage3, "JvNavPanelPage3", K::Page, kNavigationPane, "&Download"},
    {I::JvNavPanelButton13, "JvNavPanelButton13", K::MenuButton, "JvNavPanelPage3", "MVPs Hosts...",
     C::None, "PopupMvpshosts", true, true, "go-down",
     "The MVPS hosts list: check, merge or replace"},
    {I::PopupMvpshosts, "PopupMvpshosts", K::Menu, "JvNavPanelButton13", ""},
    {I::CheckFileDate1, "CheckFileDate1", K::MenuItem, "PopupMvpshosts", "Check For Update",
     C::CheckUpdateMvps, nullptr, true, true, "system-software-update",
     "Compare the date of the list on the server with your last download"},
    {I::MenuItem11, "MenuItem11", K::MenuItem, "PopupMvpshosts", "Merge File", C::MergeMvps,
     nullptr, true, true, "list-add", "Download the list and merge it into the hosts file"},
    {I::MenuItem12, "MenuItem12", K::MenuItem, "PopupMvpshosts", "Replace", C::ReplaceMvps, nullptr,
     true, true, "document-open", "Download the list and replace the hosts file with it"},
    {I::ReplaceandSort2, "ReplaceandSort2", K::MenuItem, "PopupMvpshosts", "Replace and Sort",
     C::ReplaceSortMvps, nullptr, true, true, "view-sort-ascending",
     "Download the list, replace the hosts file with it, then sort"},
    {I::MenuItem13, "MenuItem13", K::Separator, "PopupMvpshosts", "-"},
    {I::MenuItem14, "MenuItem14", K::MenuItem, "PopupMvpshosts", "Visit MVPs Hosts", C::VisitMvps,
     nullptr, true, true, "internet-web-browser", "Open the list's web page"},
    {I::JvNavPanelButton14, "JvNavPanelButton14", K::MenuButton, "JvNavPanelPage3", "HpHosts...",
     C::None, "PopupHphosts", true, true, "go-down", "The hpHosts list: check, merge or replace"},
    {I::PopupHphosts, "PopupHphosts", K::Menu, "JvNavPanelButton14", ""},
    {I::CheckForUpdate1, "CheckForUpdate1", K::MenuItem, "PopupHphosts", "Check For Update",
     C::CheckUpdateHp, nullptr, true, true, "system-software-update",
     "Compare the date of the list on the server with your last download"},
    {I::MenuItem16, "MenuItem16", K::MenuItem, "PopupHphosts", "Merge File", C::MergeHp, nullptr,
     true, true, "list-add", "Download the list and merge it into the hosts file"},
    {I::MenuItem17, "MenuItem17", K::MenuItem, "PopupHphosts", "Replace", C::ReplaceHp, nullptr,
     true, true, "document-open", "Download the list and replace the hosts file with it"},
    {I::ReplaceandSort1, "ReplaceandSort1", K::MenuItem, "PopupHphosts", "Replace and Sort",
     C::ReplaceSortHp, nullptr, true, true, "view-sort-ascending",
     "Download the list, replace the hosts file with it, then sort"},
    {I::MenuItem18, "MenuItem18", K::Separator, "PopupHphosts", "-"},
    {I::MenuItem19, "MenuItem19", K::MenuItem, "PopupHphosts", "Visit HpHosts", C::VisitHp, nullptr,
     true, true, "internet-web-browser", "Open the list's web page"},
    {I::ListsButton, "ListsButton", K::MenuButton, "JvNavPanelPage3", "Lists...", C::None,
     "PopupLists", true, true, "go-down",
     "Your blocklists, kept in a block of their own: update them, or add and remove lists"},
    {I::PopupLists, "PopupLists", K::Menu, "ListsButton", ""},
    {I::UpdateAllLists1, "UpdateAllLists1", K::MenuItem, "PopupLists", "Update All Lists",
     C::UpdateAllLists, nullptr, true, true, "system-software-update",
     "Fetch every list that is on and rebuild their block in the hosts file"},
    {I::ManageLists1, "ManageLists1", K::MenuItem, "PopupLists", "Manage Lists...", C::ManageLists,
     nullptr, true, true, "accessories-text-editor",
     "Add, edit, remove or turn off lists, and find why a name is blocked"},
    {I::N21, "N21", K::Separator, "PopupLists", "-"},
    {I::JvNavPanelButton15, "JvNavPanelButton15", K::Button, "JvNavPanelPage3", "Cancel Download",
     C::CancelDownload, nullptr, false, true, "process-stop", "Stop the running download"},
    {I::Label2, "Label2", K::Label, "JvNavPanelPage3", "", C::None, nullptr, true, true, nullptr,
     nullptr, "Update check report"},
    {I::JvNavPanelPage5, "JvNavPanelPage5", K::Page, kNavigationPane, "&Tools"},
    {I::JvNavPanelButton16, "JvNavPanelButton16", K::MenuButton, "JvNavPanelPage5", "MemoPad...",
     C::None, "PopupMemopad", true, true, "accessories-text-editor",
     "Edit the hosts file as plain text"},
    {I::PopupMemopad, "PopupMemopad", K::Menu, "JvNavPanelButton16", ""},
    {I::MenuItem22, "MenuItem22", K::MenuItem, "PopupMemopad", "Open in MemoPad", C::OpenMemoPad,
     nullptr, true, true, "accessories-text-editor", "Edit the hosts file as plain text"},
    {I::MenuItem23, "MenuItem23", K::Separator, "PopupMemopad", "-"},
    {I::MenuItem24, "MenuItem24", K::SubMenu, "PopupMemopad", "Save...", C::None, nullptr, true,
     false, "document-save"},
    {I::SaveHosts1, "SaveHosts1", K::MenuItem, "MenuItem24", "Save Hosts", C::SaveHosts, nullptr,
     true, true, "document-save", "Write the text to the hosts file"},
    {I::Saveas1, "Saveas1", K::MenuItem, "MenuItem24", "Save as...", C::SaveAs, nullptr, true, true,
     "document-save-as", "Write the text to a file you choose"},
    {I::MenuItem25, "MenuItem25", K::Separator, "MenuItem24", "-"},
    {I::SaveHostsExitMemopad1, "SaveHostsExitMemopad1", K::MenuItem, "MenuItem24",
     "Save Hosts - Exit Memopad", C::SaveHostsExitMemoPad, nullptr, true, true, "document-save",
     "Write the text to the hosts file and go back to the table"},
    {I::MenuItem26, "MenuItem26", K::Separator, "PopupMemopad", "-"},
    {I::MenuItem27, "MenuItem27", K::MenuItem, "PopupMemopad", "Exit Memopad", C::ExitMemoPad,
     nullptr, true, false, "window-close", "Go back to the table without saving"},
    {I::JvNavPanelButton17, "JvNavPanelButton17", K::MenuButton, "JvNavPanelPage5", "WhiteList...",
     C::None, "PopupWhitelist", true, true, "security-high",
     "Hosts you took out of the hosts file: keep them out, or put them back"},
    {I::PopupWhitelist, "PopupWhitelist", K::Menu, "JvNavPanelButton17", ""},
    {I::MenuItem28, "MenuItem28", K::MenuItem, "PopupWhitelist", "Remove Whitelist Items",
     C::RemoveWhitelist, nullptr, true, true, "list-remove",
     "Delete every line whose host is on the whitelist"},
    {I::AddinWhitelistItems1, "AddinWhitelistItems1", K::MenuItem, "PopupWhitelist",
     "Add in Whitelist Items", C::AddInWhitelist, nullptr, true, true, "list-add",
     "Put the whitelist's hosts back into the hosts file"},
    {I::MenuItem29, "MenuItem29", K::Separator, "PopupWhitelist", "-"},
    {I::MenuItem30, "MenuItem30", K::MenuItem, "PopupWhitelist", "View/Edit Whitelist",
     C::ViewEditWhitelist, nullptr, true, true, "accessories-text-editor",
     "Edit the whitelist as plain text"},
    {I::MenuItem31, "MenuItem31", K::Separator, "PopupWhitelist", "-"},
    {I::SaveandExitWhitelist1, "SaveandExitWhitelist1", K::MenuItem, "PopupWhitelist",
     "Save and Exit Whitelist", C::SaveExitWhitelist, nullptr, true, true, "document-save",
     "Write the whitelist and go back to the table"},
    {I::MenuItem32, "MenuItem32", K::MenuItem, "PopupWhitelist", "Exit Whitelist", C::ExitWhitelist,
     nullptr, true, true, "window-close", "Go back to the table without saving the whitelist"},
    {I::JvNavPanelButton18, "JvNavPanelButton18", K::Button, "JvNavPanelPage5", "Check DNS Service",
     C::CheckDnsService, nullptr, true, true, "network-server",
     "Tell whether a local caching resolver (systemd-resolved, nscd) is running"},
    {I::Label1, "Label1", K::Label, "JvNavPanelPage5", "Search:"},
    {I::Edit2, "Edit2", K::LineEdit, "JvNavPanelPage5", "", C::None, nullptr, true, true, nullptr,
     "Text to find in the table, in either column, without regard to case", "Search"},
    {I::JvXPButton1, "JvXPButton1", K::RowButton, "JvNavPanelPage5", "<<", C::SearchBackward,
     nullptr, true, true, nullptr, "Find the text in a line above the selected one"},
    {I::JvXPButton2, "JvXPButton2", K::RowButton, "JvNavPanelPage5", ">>", C::SearchForward,
     nullptr, true, true, nullptr, "Find the text in a line below the selected one"},
    {I::FilterLabel, "FilterLabel", K::Label, "JvNavPanelPage5", "Filter:"},
    {I::FilterBox, "FilterBox", K::LineEdit, "JvNavPanelPage5", "", C::None, nullptr, true, true,
     nullptr,
     "Show only the lines that hold this text, in either column, without regard to case; "
     "Escape shows every line",
     "Filter lines"},
    {I::JvNavPanelPage4, "JvNavPanelPage4", K::Page, kNavigationPane, "&Help"},
    {I::JvNavPanelButton19, "JvNavPanelButton19", K::Button, "JvNavPanelPage4", "&View Help File",
     C::ViewHelpFile, nullptr, false, true, "help-contents", "Open the help file"},
    {I::JvNavPanelButton20, "JvNavPanelButton20", K::Button, "JvNavPanelPage4",
     "Visit trellowind.&org", C::VisitHome, nullptr, true, true, "go-home",
     "Open the Trellowind home page"},
    {I::JvNavPanelButton21, "JvNavPanelButton21", K::Button, "JvNavPanelPage4", "&Make a Donation",
     C::Donate, nullptr, true, true, "emblem-favorite", "Support Trellowind with a donation"},
    {I::JvNavPanelButton22, "JvNavPanelButton22", K::MenuButton, "JvNavPanelPage4",
     "Get Free PC Help...", C::None, "PopupFerronel", true, true, "help-browser",
     "Ask for help with your computer"},
    {I::PopupFerronel, "PopupFerronel", K::Menu, "JvNavPanelButton22", ""},
    {I::MenuItem33, "MenuItem33", K::MenuItem, "PopupFerronel", "Visit Ferronel Security Forums",
     C::VisitForum, nullptr, true, true, "internet-web-browser",
     "Open the Ferronel security forums in your web browser"},

    {I::PopupMenu1, kGridPopup, K::Menu, kGrid, ""},
    {I::Deleteline3, "Deleteline3", K::MenuItem, kGridPopup, "Delete line", C::DeleteLine, nullptr,
     true, true, "edit-delete", "Delete the selected line"},
    {I::DeleteLineAddtoWhitelist2, "DeleteLineAddtoWhitelist2", K::MenuItem, kGridPopup,
     "Delete Line/Add into Whitelist", C::DeleteAddToWhitelist, nullptr, true, true, "list-remove",
     "Delete the selected line and keep its host out from now on"},
    {I::N19, "N19", K::Separator, kGridPopup, "-"},
    {I::ToggleComment1, "ToggleComment1", K::MenuItem, kGridPopup, "Toggle Comment",
     C::ToggleComment, nullptr, true, true, "format-text-strikethrough",
     "Comment the selected line out with #, or back in"},
    {I::N20, "N20", K::Separator, kGridPopup, "-"},
    {I::CopyLinetoClipboard1, "CopyLinetoClipboard1", K::MenuItem, kGridPopup,
     "Copy Domain to Clipboard", C::CopyDomain, nullptr, true, true, "edit-copy",
     "Copy the host name of the selected line"},
};

// Walks the table during compilation and tells whether the row at position n carries the id whose
// value is n, without a gap, repeat or swap. CreateBackup1 has the value 4, so it must be the
// fifth row; with MenuItem1 placed before it, the walk would meet the value 5 at position 4 and
// fail. A control added in the middle therefore needs its enumerator and its row at the same place
// in both lists.
constexpr bool inControlOrder()
{
    // Serves as position and as row count: when the loop ends without a mismatch, it equals the
    // number of rows, which the length test after the loop needs.
    std::size_t i = 0;
    for (const ControlSpec& spec : kSurface) {
        // The increment is part of the comparison, so a row is tested against its own position
        // before the count moves on. A repeated row fails at its second copy: JvNavPanelPage1
        // matches at position 0, but another one at position 1 would be compared with
        // JvNavPanelButton1.
        if (spec.id != ControlId(i++))
            return false;
    }
    // The loop alone would accept a table that stops early, since the rows it does have are in
    // order. The added one stands for the grid, which is counted in kControlCount but has no row:
    // 97 rows give 97 + 1 = 98, the full count. Dropping the last row gives 97 and fails; adding a
    // row for SG passes the loop but gives 99 and fails here.
    return i + 1 == kControlCount;
}
// Lookup by id uses the id as an index with no search, so a row out of place would hand back
// another control's name, caption and command. This turns such a slip into a compile error. Only
// ids are compared: the name, parent and menu strings are not, so they have to be kept in step by
// hand when a row is renamed.
static_assert(inControlOrder(), "the surface table must list every ControlId in its order");

} // namespace

// Gives callers the rows in id order, which is also the order of appearance, so a loop over them
// meets a page before its buttons and a menu before its items. The grid is not among them; a
// caller that needs it has to handle ControlId::SG on its own, as applyReadOnly does.
std::span<const ControlSpec> commandSurface()
{
    // The span refers to the table itself and copies nothing. The table has static storage, so the
    // view, and pointers to its rows, stay valid for the whole run.
    return kSurface;
}

// Searches from the first row and returns the first whose object name matches exactly, case
// included: "popuprecovery" is found, "PopupRecovery" is not. It is the way to follow a row's
// parent string to the parent's own row. The name must be a terminated string and not null,
// because it goes straight to strcmp.
const ControlSpec* findControl(const char* name)
{
    for (const ControlSpec& spec : kSurface) {
        // Compares the characters, not the pointers: equal string literals need not share one
        // address, and a caller may pass a name built at run time.
        if (std::strcmp(spec.name, name) == 0)
            return &spec;
    }
    // This is the normal result for a parent outside the table, not just for a misspelt name. A
    // page's parent is "NP" and the grid popup's parent is "SG", and neither has a row, so code
    // that climbs through parents must test for null at each step.
    return nullptr;
}

// Reads the row by position in constant time, which is sound only because the compile-time check
// above ties position to id. The pointer refers to the static table, so the caller neither owns
// nor frees it.
const ControlSpec* findControl(ControlId id)
{
    // The conversion to an unsigned type lets one upper bound cover both ends: a negative value
    // cast to ControlId would become a huge index and fail the test as well.
    const auto i = std::size_t(id);
    // The grid ends up here by design. Its value is 97 and the valid indexes run from 0 to 96, so
    // SG yields null, while CopyLinetoClipboard1, at 96, still yields the last row.
    return i < std::size(kSurface) ? &kSurface[i] : nullptr;
}

// Turns an id into an object name and, with controlIdOf, makes a round trip: MenuItem5 gives
// "MenuItem5" and that gives MenuItem5 again. The two must agree about the grid, the one id whose
// name does not come from a row.
const char* controlName(ControlId id)
{
    const ControlSpec* spec = findControl(id);
    // No row is taken to mean the grid. The result is therefore never null, but a value outside
    // the enumeration would also come back as "SG", so callers should pass real enumerators.
    return spec ? spec->name : kGrid;
}

// Unlike findControl by name, this one knows the grid and takes a string view, so the name need
// not be terminated and may be a slice of a longer text. The match is exact and respects case.
std::optional<ControlId> controlIdOf(std::string_view name)
{
    // Has to be answered apart from the loop, since no row is named "SG". Without it menuOwnerOf
    // would find no owner for the items of the grid's popup menu.
    if (name == kGrid)
        return ControlId::SG;
    for (const ControlSpec& spec : kSurface) {
        // The view is on the left, so this compares text and length rather than addresses:
        // "MenuItem1" does not match the row "MenuItem11", although one begins with the other.
        if (name == spec.name)
            return spec.id;
    }
    // Covers unknown and empty names, and also the names of window parts that have no ControlId,
    // such as the navigation pane "NP" and the status bar "pb".
    return std::nullopt;
}

// Climbs two parent links, from the item to its menu and from the menu to what opens it. MenuItem5
// has the parent "PopupDelete", whose own parent is "JvNavPanelButton6", so that button is the
// result. Deleteline3 goes through "PopupMenu1" to "SG" and gives the grid.
std::optional<ControlId> menuOwnerOf(ControlId id)
{
    const ControlSpec* spec = findControl(id);
    // Buttons, pages, labels, menus and separators stop here, as does the grid, which has no row.
    // The kind test also matters for controls that do have two levels above them: the separator N1
    // sits in PopupImport, but it runs nothing and gets no owner.
    if (!spec || spec->kind != ControlKind::MenuItem)
        return std::nullopt;
    const ControlSpec* menu = findControl(spec->parent);
    // The last step asks for an id rather than a row, because the owner may be the grid:
    // findControl("SG") would be null, while controlIdOf("SG") gives ControlId::SG. A parent name
    // that matches nothing leaves the result empty.
    return menu ? controlIdOf(menu->parent) : std::nullopt;
}

} // namespace trellowind
