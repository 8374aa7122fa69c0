#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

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

// Every control of the window, named after its widget's object name, in the order of the surface
// table (the table is checked against this order when it is compiled). `SG`, the grid, comes last:
// it has rules of its own but is not built from the table.
enum class ControlId
{
    JvNavPanelPage1,
    JvNavPanelButton1,
    JvNavPanelButton2,
    popuprecovery,
    CreateBackup1,
    MenuItem1,
    HistoryButton,
    JvNavPanelButton3,
    PopupImport,
    ReplaceHostsFile1,
    N1,
    MergeHostsFile1,
    N2,
    AppendHostsFile1,
    JvNavPanelButton12,
    JvNavPanelPage2,
    JvNavPanelButton6,
    PopupDelete,
    MenuItem5,
    DeleteAddtoWhiteleist1,
    MenuItem6,
    RemoveAllBlockingEntries1,
    JvNavPanelButton7,
    Edit1,
    JvNavPanelButton8,
    JvNavPanelButton9,
    JvNavPanelButton10,
    JvNavPanelButton11,
    popupClipboard,
    MenuItem7,
    MenuItem8,
    JvNavPanelPage3,
    JvNavPanelButton13,
    PopupMvpshosts,
    CheckFileDate1,
    MenuItem11,
    MenuItem12,
    ReplaceandSort2,
    MenuItem13,
    MenuItem14,
    JvNavPanelButton14,
    PopupHphosts,
    CheckForUpdate1,
    MenuItem16,
    MenuItem17,
    ReplaceandSort1,
    MenuItem18,
    MenuItem19,
    ListsButton,
    PopupLists,
    UpdateAllLists1,
    ManageLists1,
    N21,
    JvNavPanelButton15,
    Label2,
    JvNavPanelPage5,
    JvNavPanelButton16,
    PopupMemopad,
    MenuItem22,
    MenuItem23,
    MenuItem24,
    SaveHosts1,
    Saveas1,
    MenuItem25,
    SaveHostsExitMemopad1,
    MenuItem26,
    MenuItem27,
    JvNavPanelButton17,
    PopupWhitelist,
    MenuItem28,
    AddinWhitelistItems1,
    MenuItem29,
    MenuItem30,
    MenuItem31,
    SaveandExitWhitelist1,
    MenuItem32,
    JvNavPanelButton18,
    Label1,
    Edit2,
    JvXPButton1,
    JvXPButton2,
    FilterLabel,
    FilterBox,
    JvNavPanelPage4,
    JvNavPanelButton19,
    JvNavPanelButton20,
    JvNavPanelButton21,
    JvNavPanelButton22,
    PopupFerronel,
    MenuItem33,
    PopupMenu1,
    Deleteline3,
    DeleteLineAddtoWhitelist2,
    N19,
    ToggleComment1,
    N20,
    CopyLinetoClipboard1,
    SG,
};

inline constexpr std::size_t kControlCount = std::size_t(ControlId::SG) + 1;

// What a control runs, with the captions of the controls that run it. The command registry
// (`session/CommandRegistry.h`) says what each does.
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
    History,              // "History...": the window opens its dialog
    ShowHistory,          // the kept versions, printed
    RestoreVersion,       // a kept version back as the hosts file
    Undo,                 // the version before the last command back
    Redo,                 // forward again after an undo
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
    // Offered by the command line only.
    ShowTable,   // print the table
    Grep,        // print every row that holds a text
    SaveTable,   // write the table back, as ending a cell edit does
    Download,    // any list, any of the three ways
    CheckUpdate, // any list
    // The blocklist subscriptions.
    ShowLists,      // the lists, one line each, or as JSON
    AddList,        // a new list: name and address
    RemoveList,     // a list and its cached copy
    EnableList,     // a list back into the block
    DisableList,    // a list out of the block at the next update
    UpdateLists,    // every enabled list into the managed block
    WhyBlocked,     // what maps a name, and why
    UpdateAllLists, // "Lists..." > "Update All Lists"
    ManageLists,    // "Lists..." > "Manage Lists...": the window opens its dialog
    UpdateList,     // "Lists..." > one list: `CommandCall::text` names it
    EditList,       // "Manage Lists" > "Edit...": a list's new name and address
};

// One control of the window: its object name, where it sits, what it shows and runs. The
// table lists controls in the order they appear.
struct ControlSpec
{
    ControlId id;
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
// The table's row for `id`; none for the grid.
const ControlSpec* findControl(ControlId id);
// The object name the window gives the control's widget.
const char* controlName(ControlId id);
std::optional<ControlId> controlIdOf(std::string_view name);
// The page button, or the grid, whose menu holds a menu item; none for other controls.
std::optional<ControlId> menuOwnerOf(ControlId id);

} // namespace trellowind
