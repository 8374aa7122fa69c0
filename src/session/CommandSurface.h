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

// What a control runs. The window maps each to its handler; the CLI to its command.
enum class CommandId
{
    None,
    ToggleReadOnly,       // JvNavPanelButton1Click
    DeleteLine,           // Deleteline3Click, MenuItem5Click
    SortFile,             // JvNavPanelButton9Click
    ReplaceHostsFile,     // ReplaceHostsFile1Click
    MergeHostsFile,       // MergeHostsFile1Click
    AppendHostsFile,      // AppendHostsFile1Click
    CreateBackup,         // CreateBackup1Click
    RestoreBackup,        // MenuItem1Click
    RestoreDefault,       // JvNavPanelButton12Click
    RemoveBlocking,       // RemoveAllBlockingEntries1Click
    AddLine,              // JvNavPanelButton7Click
    ToggleComment,        // JvNavPanelButton8Click, ToggleComment1Click
    SwapLocalhost,        // JvNavPanelButton10Click
    CopyHostsFile,        // MenuItem7Click
    CopyDomain,           // MenuItem8Click, CopyLinetoClipboard1Click
    SearchBackward,       // JvXPButton1Click
    SearchForward,        // JvXPButton2Click
    CheckDnsService,      // JvNavPanelButton18Click
    ViewHelpFile,         // JvNavPanelButton19Click
    VisitHome,            // JvNavPanelButton20Click
    Donate,               // JvNavPanelButton21Click
    VisitForum,           // MenuItem33Click
    CheckUpdateMvps,      // CheckFileDate1Click
    MergeMvps,            // MenuItem11Click
    ReplaceMvps,          // MenuItem12Click
    ReplaceSortMvps,      // ReplaceandSort2Click
    VisitMvps,            // MenuItem14Click
    CheckUpdateHp,        // CheckForUpdate1Click
    MergeHp,              // MenuItem16Click
    ReplaceHp,            // MenuItem17Click
    ReplaceSortHp,        // ReplaceandSort1Click
    VisitHp,              // MenuItem19Click
    CancelDownload,       // JvNavPanelButton15Click
    DeleteAddToWhitelist, // DeleteAddtoWhiteleist1Click, DeleteLineAddtoWhitelist2Click
    RemoveWhitelist,      // MenuItem28Click
    AddInWhitelist,       // AddinWhitelistItems1Click
    OpenMemoPad,          // MenuItem22Click
    SaveHosts,            // SaveHosts1Click
    SaveAs,               // Saveas1Click
    SaveHostsExitMemoPad, // SaveHostsExitMemopad1Click
    ExitMemoPad,          // MenuItem27Click
    ViewEditWhitelist,    // MenuItem30Click
    SaveExitWhitelist,    // SaveandExitWhitelist1Click
    ExitWhitelist,        // MenuItem32Click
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
