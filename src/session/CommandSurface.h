#pragma once

#include <span>

namespace trellowind {

enum class ControlKind
{
    Page,       // a page of the navigation pane
    Button,     // a command button on a page
    MenuButton, // a button that opens its drop-down menu, on a click and on a right click
    Menu,       // a drop-down or popup menu
    MenuItem,
    Separator,
    LineEdit,  // a one-line entry box on a page
    Label,     // a caption on a page
    RowButton, // a small button, side by side with the row buttons next to it
    SubMenu,   // a menu item that opens a menu of its own
};

// What a control runs, with the captions of the controls that run it. The window maps each to
// a session operation; the CLI to its command word.
enum class CommandId
{
    None,
    ToggleReadOnly,       // "Make ReadOnly?", "Make Writeable?"
    DeleteLine,           // "Deleteline", "Delete line"
    SortFile,             // "Sort File"
    ReplaceHostsFile,     // "Replace Hosts File"
    MergeHostsFile,       // "Merge Hosts File"
    AppendHostsFile,      // "Append Hosts File"
    CreateBackup,         // "Create Backup"
    RestoreBackup,        // "Restore Backup"
    RestoreDefault,       // "Restore MS Hosts File"
    RemoveBlocking,       // "Remove All Blocking Entries"
    AddLine,              // "Add Line"
    ToggleComment,        // "Toggle Comment"
    SwapLocalhost,        // "Swap Localhost"
    CopyHostsFile,        // "Copy Hosts File"
    CopyDomain,           // "Copy Domain Name", "Copy Domain to Clipboard"
    SearchBackward,       // "<<", search backward
    SearchForward,        // ">>", search forward
    CheckDnsService,      // "Check DNS Service"
    ViewHelpFile,         // "View Help File"
    VisitHome,            // "Visit trellowind.org"
    Donate,               // "Make a Donation"
    VisitForum,           // "Visit Ferronel Security Forums"
    CheckUpdateMvps,      // "MVPs Hosts..." > "Check For Update"
    MergeMvps,            // "MVPs Hosts..." > "Merge File"
    ReplaceMvps,          // "MVPs Hosts..." > "Replace"
    ReplaceSortMvps,      // "MVPs Hosts..." > "Replace and Sort"
    VisitMvps,            // "Visit MVPs Hosts"
    CheckUpdateHp,        // "HpHosts..." > "Check For Update"
    MergeHp,              // "HpHosts..." > "Merge File"
    ReplaceHp,            // "HpHosts..." > "Replace"
    ReplaceSortHp,        // "HpHosts..." > "Replace and Sort"
    VisitHp,              // "Visit HpHosts"
    CancelDownload,       // "Cancel Download"
    DeleteAddToWhitelist, // "Delete/Add to Whitelist", "Delete Line/Add into Whitelist"
    RemoveWhitelist,      // "Remove Whitelist Items"
    AddInWhitelist,       // "Add in Whitelist Items"
    OpenMemoPad,          // "Open in MemoPad"
    SaveHosts,            // "Save Hosts"
    SaveAs,               // "Save as..."
    SaveHostsExitMemoPad, // "Save Hosts - Exit Memopad"
    ExitMemoPad,          // "Exit Memopad"
    ViewEditWhitelist,    // "View/Edit Whitelist"
    SaveExitWhitelist,    // "Save and Exit Whitelist"
    ExitWhitelist,        // "Exit Whitelist"
};

// One control of the window: its object name, where it sits, what it shows and runs. The
// table lists controls in the order they appear.
struct ControlSpec
{
    const char* name;
    ControlKind kind;
    const char* parent; // page for buttons, menu for items, owner for menus
    const char* caption;
    CommandId command = CommandId::None;
    const char* menu = nullptr; // the menu a MenuButton opens
    bool visibleAtStart = true;
    bool enabledAtStart = true;
    const char* icon = nullptr; // freedesktop icon name
    const char* toolTip = nullptr;
    // What a screen reader calls a control without a caption of its own.
    const char* accessibleName = nullptr;
};

// The navigation pane's pages, the grid and its popup menu.
inline constexpr const char* kNavigationPane = "NP";
inline constexpr const char* kGrid = "SG";
inline constexpr const char* kStatusBar = "pb";
inline constexpr const char* kTextEditor = "JvMemo1";
inline constexpr const char* kGridPopup = "PopupMenu1";

std::span<const ControlSpec> commandSurface();
const ControlSpec* findControl(const char* name);

} // namespace trellowind
