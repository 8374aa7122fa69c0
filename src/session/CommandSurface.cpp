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
    {"JvNavPanelButton3", K::MenuButton, "JvNavPanelPage1", "Import Options...", C::None,
     "PopupImport", true, true, "document-import",
     "Bring in another hosts file: replace, merge or append"},
    {"PopupImport", K::Menu, "JvNavPanelButton3", ""},
    {"ReplaceHostsFile1", K::MenuItem, "PopupImport", "Replace Hosts File", C::ReplaceHostsFile},
    {"N1", K::Separator, "PopupImport", "-"},
    {"MergeHostsFile1", K::MenuItem, "PopupImport", "Merge Hosts File", C::MergeHostsFile},
    {"N2", K::Separator, "PopupImport", "-"},
    {"AppendHostsFile1", K::MenuItem, "PopupImport", "Append Hosts File", C::AppendHostsFile},

    {"JvNavPanelPage2", K::Page, kNavigationPane, "&Editing"},
    {"JvNavPanelButton6", K::MenuButton, "JvNavPanelPage2", "Delete...", C::None, "PopupDelete",
     true, true, "edit-delete", "Delete the selected line"},
    {"PopupDelete", K::Menu, "JvNavPanelButton6", ""},
    {"MenuItem5", K::MenuItem, "PopupDelete", "Deleteline", C::DeleteLine, nullptr, true, true,
     "edit-delete"},
    {"JvNavPanelButton9", K::Button, "JvNavPanelPage2", "&Sort File", C::SortFile, nullptr, true,
     true, "view-sort-ascending",
     "Sort the hosts file, remove duplicates and comments, and give every blocking entry the "
     "localhost address"},

    {"JvNavPanelPage3", K::Page, kNavigationPane, "&Download"},
    {"JvNavPanelPage5", K::Page, kNavigationPane, "&Tools"},
    {"JvNavPanelPage4", K::Page, kNavigationPane, "&Help"},

    {kGridPopup, K::Menu, kGrid, ""},
    {"Deleteline3", K::MenuItem, kGridPopup, "Delete line", C::DeleteLine, nullptr, true, true,
     "edit-delete"},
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
