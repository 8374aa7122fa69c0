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

    {"JvNavPanelPage2", K::Page, kNavigationPane, "&Editing"},
    {"JvNavPanelButton6", K::MenuButton, "JvNavPanelPage2", "Delete...", C::None, "PopupDelete",
     true, true, "edit-delete", "Delete the selected line"},
    {"PopupDelete", K::Menu, "JvNavPanelButton6", ""},
    {"MenuItem5", K::MenuItem, "PopupDelete", "Deleteline", C::DeleteLine, nullptr, true, true,
     "edit-delete"},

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
