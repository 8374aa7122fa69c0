#include "session/CommandSurface.h"

#include <cstring>

namespace trellowind {

namespace {

using K = ControlKind;
using C = CommandId;

// Controls whose command is not built yet are left out rather than shown dead.
constexpr ControlSpec kSurface[] = {
    {"JvNavPanelPage1", K::Page, kNavigationPane, "&File Handling"},
    {"JvNavPanelButton1", K::Button, "JvNavPanelPage1", "Make ReadOnly?", C::ToggleReadOnly,
     nullptr, true, true, "object-unlocked",
     "Protect the hosts file against changes, or allow them again"},
    {"JvNavPanelButton2", K::MenuButton, "JvNavPanelPage1", "Backup / Restore", C::None,
     "popuprecovery", true, true, "document-save-as", "Keep a copy of the table, or bring it back"},
    {"popuprecovery", K::Menu, "JvNavPanelButton2", ""},
    {"CreateBackup1", K::MenuItem, "popuprecovery", "Create Backup", C::CreateBackup},
    {"MenuItem1", K::MenuItem, "popuprecovery", "Restore Backup", C::RestoreBackup, nullptr, true,
     false},
    {"JvNavPanelButton3", K::MenuButton, "JvNavPanelPage1", "Import Options...", C::None,
     "PopupImport", true, true, "document-import",
     "Bring in another hosts file: replace, merge or append"},
    {"PopupImport", K::Menu, "JvNavPanelButton3", ""},
    {"ReplaceHostsFile1", K::MenuItem, "PopupImport", "Replace Hosts File", C::ReplaceHostsFile},
    {"N1", K::Separator, "PopupImport", "-"},
    {"MergeHostsFile1", K::MenuItem, "PopupImport", "Merge Hosts File", C::MergeHostsFile},
    {"N2", K::Separator, "PopupImport", "-"},
    {"AppendHostsFile1", K::MenuItem, "PopupImport", "Append Hosts File", C::AppendHostsFile},
    {"JvNavPanelButton12", K::Button, "JvNavPanelPage1", "&Restore MS Hosts File",
     C::RestoreDefault, nullptr, true, true, "document-revert",
     "Replace the hosts file with the stock sample file"},

    {"JvNavPanelPage2", K::Page, kNavigationPane, "&Editing"},
    {"JvNavPanelButton6", K::MenuButton, "JvNavPanelPage2", "Delete...", C::None, "PopupDelete",
     true, true, "edit-delete", "Delete the selected line, or every blocking entry"},
    {"PopupDelete", K::Menu, "JvNavPanelButton6", ""},
    {"MenuItem5", K::MenuItem, "PopupDelete", "Deleteline", C::DeleteLine, nullptr, true, true,
     "edit-delete"},
    {"DeleteAddtoWhiteleist1", K::MenuItem, "PopupDelete", "Delete/Add to Whitelist",
     C::DeleteAddToWhitelist},
    {"MenuItem6", K::Separator, "PopupDelete", "-"},
    {"RemoveAllBlockingEntries1", K::MenuItem, "PopupDelete", "Remove All Blocking Entries",
     C::RemoveBlocking},
    {"JvNavPanelButton7", K::Button, "JvNavPanelPage2", "Add Line", C::AddLine, nullptr, true, true,
     "list-add", "Add the text of the box below as a new line: address, a space, host"},
    {"Edit1", K::LineEdit, "JvNavPanelPage2", "", C::None, nullptr, true, true, nullptr,
     "A new line: address, a space, host. A click fills in the localhost address."},
    {"JvNavPanelButton8", K::Button, "JvNavPanelPage2", "&Toggle Comment", C::ToggleComment,
     nullptr, true, true, "format-text-strikethrough",
     "Comment the selected line out with #, or back in"},
    {"JvNavPanelButton9", K::Button, "JvNavPanelPage2", "&Sort File", C::SortFile, nullptr, true,
     true, "view-sort-ascending",
     "Sort the hosts file, remove duplicates and comments, and give every blocking entry the "
     "localhost address"},
    {"JvNavPanelButton10", K::Button, "JvNavPanelPage2", "S&wap Localhost", C::SwapLocalhost,
     nullptr, true, true, "view-refresh",
     "Switch the blocking address between 127.0.0.1 and 0.0.0.0 in every line"},
    {"JvNavPanelButton11", K::MenuButton, "JvNavPanelPage2", "Copy to Clipboard...", C::None,
     "popupClipboard", true, true, "edit-copy", "Copy the hosts file or the selected host"},
    {"popupClipboard", K::Menu, "JvNavPanelButton11", ""},
    {"MenuItem7", K::MenuItem, "popupClipboard", "Copy Hosts File", C::CopyHostsFile},
    {"MenuItem8", K::MenuItem, "popupClipboard", "Copy Domain Name", C::CopyDomain},

    {"JvNavPanelPage3", K::Page, kNavigationPane, "&Download"},
    {"JvNavPanelButton13", K::MenuButton, "JvNavPanelPage3", "MVPs Hosts...", C::None,
     "PopupMvpshosts", true, true, "go-down", "The MVPS hosts list: check, merge or replace"},
    {"PopupMvpshosts", K::Menu, "JvNavPanelButton13", ""},
    {"CheckFileDate1", K::MenuItem, "PopupMvpshosts", "Check For Update", C::CheckUpdateMvps},
    {"MenuItem11", K::MenuItem, "PopupMvpshosts", "Merge File", C::MergeMvps},
    {"MenuItem12", K::MenuItem, "PopupMvpshosts", "Replace", C::ReplaceMvps},
    {"ReplaceandSort2", K::MenuItem, "PopupMvpshosts", "Replace and Sort", C::ReplaceSortMvps},
    {"MenuItem13", K::Separator, "PopupMvpshosts", "-"},
    {"MenuItem14", K::MenuItem, "PopupMvpshosts", "Visit MVPs Hosts", C::VisitMvps},
    {"JvNavPanelButton14", K::MenuButton, "JvNavPanelPage3", "HpHosts...", C::None, "PopupHphosts",
     true, true, "go-down", "The hpHosts list: check, merge or replace"},
    {"PopupHphosts", K::Menu, "JvNavPanelButton14", ""},
    {"CheckForUpdate1", K::MenuItem, "PopupHphosts", "Check For Update", C::CheckUpdateHp},
    {"MenuItem16", K::MenuItem, "PopupHphosts", "Merge File", C::MergeHp},
    {"MenuItem17", K::MenuItem, "PopupHphosts", "Replace", C::ReplaceHp},
    {"ReplaceandSort1", K::MenuItem, "PopupHphosts", "Replace and Sort", C::ReplaceSortHp},
    {"MenuItem18", K::Separator, "PopupHphosts", "-"},
    {"MenuItem19", K::MenuItem, "PopupHphosts", "Visit HpHosts", C::VisitHp},
    {"JvNavPanelButton15", K::Button, "JvNavPanelPage3", "Cancel Download", C::CancelDownload,
     nullptr, false, true, "process-stop", "Stop the running download"},
    {"Label2", K::Label, "JvNavPanelPage3", ""},
    {"JvNavPanelPage5", K::Page, kNavigationPane, "&Tools"},
    {"JvNavPanelButton16", K::MenuButton, "JvNavPanelPage5", "MemoPad...", C::None, "PopupMemopad",
     false, true, "accessories-text-editor", "Edit the hosts file as plain text"},
    {"PopupMemopad", K::Menu, "JvNavPanelButton16", ""},
    {"MenuItem22", K::MenuItem, "PopupMemopad", "Open in MemoPad", C::OpenMemoPad},
    {"MenuItem23", K::Separator, "PopupMemopad", "-"},
    {"MenuItem24", K::SubMenu, "PopupMemopad", "Save...", C::None, nullptr, true, false},
    {"SaveHosts1", K::MenuItem, "MenuItem24", "Save Hosts", C::SaveHosts},
    {"Saveas1", K::MenuItem, "MenuItem24", "Save as...", C::SaveAs},
    {"MenuItem25", K::Separator, "MenuItem24", "-"},
    {"SaveHostsExitMemopad1", K::MenuItem, "MenuItem24", "Save Hosts - Exit Memopad",
     C::SaveHostsExitMemoPad},
    {"MenuItem26", K::Separator, "PopupMemopad", "-"},
    {"MenuItem27", K::MenuItem, "PopupMemopad", "Exit Memopad", C::ExitMemoPad, nullptr, true,
     false},
    {"JvNavPanelButton17", K::MenuButton, "JvNavPanelPage5", "WhiteList...", C::None,
     "PopupWhitelist", true, true, "security-high",
     "Hosts you took out of the hosts file: keep them out, or put them back"},
    {"PopupWhitelist", K::Menu, "JvNavPanelButton17", ""},
    {"MenuItem28", K::MenuItem, "PopupWhitelist", "Remove Whitelist Items", C::RemoveWhitelist},
    {"AddinWhitelistItems1", K::MenuItem, "PopupWhitelist", "Add in Whitelist Items",
     C::AddInWhitelist},
    {"MenuItem29", K::Separator, "PopupWhitelist", "-"},
    {"MenuItem30", K::MenuItem, "PopupWhitelist", "View/Edit Whitelist", C::ViewEditWhitelist},
    {"MenuItem31", K::Separator, "PopupWhitelist", "-"},
    {"SaveandExitWhitelist1", K::MenuItem, "PopupWhitelist", "Save and Exit Whitelist",
     C::SaveExitWhitelist},
    {"MenuItem32", K::MenuItem, "PopupWhitelist", "Exit Whitelist", C::ExitWhitelist},
    {"JvNavPanelButton18", K::Button, "JvNavPanelPage5", "Check DNS Service", C::CheckDnsService,
     nullptr, false, true, "network-server",
     "Tell whether a local caching resolver (systemd-resolved, nscd) is running"},
    {"Label1", K::Label, "JvNavPanelPage5", "Search:"},
    {"Edit2", K::LineEdit, "JvNavPanelPage5", "", C::None, nullptr, true, true, nullptr,
     "Text to find in the table, in either column, without regard to case"},
    {"JvXPButton1", K::RowButton, "JvNavPanelPage5", "<<", C::SearchBackward, nullptr, true, true,
     nullptr, "Find the text in a line above the selected one"},
    {"JvXPButton2", K::RowButton, "JvNavPanelPage5", ">>", C::SearchForward, nullptr, true, true,
     nullptr, "Find the text in a line below the selected one"},
    {"JvNavPanelPage4", K::Page, kNavigationPane, "&Help"},
    {"JvNavPanelButton19", K::Button, "JvNavPanelPage4", "&View Help File", C::ViewHelpFile,
     nullptr, false, true, "help-contents", "Open the help file"},
    {"JvNavPanelButton20", K::Button, "JvNavPanelPage4", "&Visit trellowind.org", C::VisitHome,
     nullptr, true, true, "go-home", "Open the Trellowind home page"},
    {"JvNavPanelButton21", K::Button, "JvNavPanelPage4", "&Make a Donation", C::Donate, nullptr,
     true, true, "emblem-favorite", "Support Trellowind with a donation"},
    {"JvNavPanelButton22", K::MenuButton, "JvNavPanelPage4", "Get Free PC Help...", C::None,
     "PopupFerronel", true, true, "help-browser", "Ask for help with your computer"},
    {"PopupFerronel", K::Menu, "JvNavPanelButton22", ""},
    {"MenuItem33", K::MenuItem, "PopupFerronel", "Visit Ferronel Security Forums", C::VisitForum},

    {kGridPopup, K::Menu, kGrid, ""},
    {"Deleteline3", K::MenuItem, kGridPopup, "Delete line", C::DeleteLine, nullptr, true, true,
     "edit-delete"},
    {"DeleteLineAddtoWhitelist2", K::MenuItem, kGridPopup, "Delete Line/Add into Whitelist",
     C::DeleteAddToWhitelist},
    {"N19", K::Separator, kGridPopup, "-"},
    {"ToggleComment1", K::MenuItem, kGridPopup, "Toggle Comment", C::ToggleComment},
    {"N20", K::Separator, kGridPopup, "-"},
    {"CopyLinetoClipboard1", K::MenuItem, kGridPopup, "Copy Domain to Clipboard", C::CopyDomain,
     nullptr, true, true, "edit-copy"},
};

} // namespace

std::span<const ControlSpec> commandSurface()
{
    return kSurface;
}

const ControlSpec* findControl(const char* name)
{
    for (const ControlSpec& spec : kSurface) {
        if (std::strcmp(spec.name, name) == 0)
            return &spec;
    }
    return nullptr;
}

} // namespace trellowind
