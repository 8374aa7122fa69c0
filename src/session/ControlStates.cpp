/*
 * Keeps the live state of each control and moves groups of controls between the program's modes:
 * read-only file, text editor, whitelist and download. Every state starts from the surface table,
 * and later changes go through set, which stores the value and then signals the id. The modes
 * share the same flags and keep no record of earlier values, so each way out writes fixed values,
 * and the order of calls decides the result.
 */
#include "session/ControlStates.h"

#include "session/CommandRegistry.h"
#include "session/CommandSurface.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace trellowind {

namespace {

using I = ControlId;

const QString kToolsCaption = u"&Tools"_qs;
constexpr ControlId kToolsPage = I::JvNavPanelPage5;
constexpr ControlId kMemoPadButton = I::JvNavPanelButton16;
constexpr ControlId kWhitelistButton = I::JvNavPanelButton17;
constexpr ControlId kCancelButton = I::JvNavPanelButton15;
constexpr ControlId kSearch[] = {I::Edit2, I::JvXPButton1, I::JvXPButton2, I::FilterBox};
// The pages an editor mode takes away, in the order they leave the pane.
constexpr ControlId kEditorHiddenPages[] = {I::JvNavPanelPage1, I::JvNavPanelPage2,
                                            I::JvNavPanelPage3, I::JvNavPanelPage4};
// The pages a transfer takes away, in the order they leave the pane.
constexpr ControlId kDownloadHiddenPages[] = {I::JvNavPanelPage1, I::JvNavPanelPage2,
                                              I::JvNavPanelPage4, kToolsPage};
// These items and the two below trade places: the first group works outside whitelist mode, the
// second inside it.
constexpr ControlId kWhitelistIdleItems[] = {I::MenuItem28, I::AddinWhitelistItems1, I::MenuItem30};
constexpr ControlId kWhitelistModeItems[] = {I::SaveandExitWhitelist1, I::MenuItem32};

// A control a person reaches directly: on a page, or in the grid's popup. An item of a page's
// menu is reached through its button.
bool reachedDirectly(const ControlSpec& spec)
{
    const ControlSpec* parent = findControl(spec.parent);
    return (parent && parent->kind == ControlKind::Page) ||
           std::string_view(spec.parent) == kGridPopup;
}

// Menu buttons that stay open on a read-only hosts file, since their menu also manages files of
// the program's own; only their items that lead to a gated command are locked.
constexpr ControlId kItemsLockedByReadOnly[] = {I::ListsButton};

bool locksItemsOnly(const ControlSpec& spec)
{
    return std::find(std::begin(kItemsLockedByReadOnly), std::end(kItemsLockedByReadOnly),
                     spec.id) != std::end(kItemsLockedByReadOnly);
}

// An item of one of those buttons' menus.
bool inItemsLockedMenu(const ControlSpec& spec)
{
    const ControlSpec* menu = findControl(spec.parent);
    const ControlSpec* owner = menu ? findControl(menu->parent) : nullptr;
    return spec.kind == ControlKind::MenuItem && owner && locksItemsOnly(*owner);
}

// The controls the read-only hosts file locks, in the order of the surface.
const std::vector<ControlId>& lockedByReadOnly()
{
    // Built on the first call and then reused, which relies on the surface and the gates of its
    // commands staying the same for the whole run.
    static const std::vector<ControlId> locked = [] {
        std::vector<ControlId> ids;
        for (const ControlSpec& spec : commandSurface()) {
            // An item of an ordinary page menu passes neither test: MenuItem5 is left to its
            // button, JvNavPanelButton6. For ListsButton it is the other way round, so its items
            // are candidates and the button is not.
            const bool reached =
                (reachedDirectly(spec) && !locksItemsOnly(spec)) || inItemsLockedMenu(spec);
            if (reached && leadsToGate(spec.id, Gate::ReadOnly))
                ids.push_back(spec.id);
        }
        return ids;
    }();
    return locked;
}

} // namespace

// Writes the array directly, so no signals go out. The grid has no row and keeps the defaults of
// ControlState.
ControlStates::ControlStates()
{
    for (const ControlSpec& spec : commandSurface()) {
        ControlState s;
        s.visible = spec.visibleAtStart;
        s.enabled = spec.enabledAtStart;
        s.caption = QString::fromUtf8(spec.caption);
        s.icon = spec.icon ? QString::fromUtf8(spec.icon) : QString();
        m_states[std::size_t(spec.id)] = s;
    }
}

ControlState ControlStates::state(ControlId id) const
{
    return m_states[std::size_t(id)];
}

// An unchanged state sends no signal, so the modes can rewrite flags freely. The value is stored
// before the signal, so a receiver that asks for the state sees the new one.
void ControlStates::set(ControlId id, const ControlState& state)
{
    ControlState& current = m_states[std::size_t(id)];
    if (current == state)
        return;
    current = state;
    Q_EMIT changed(id);
}

void ControlStates::setEnabled(ControlId id, bool enabled)
{
    ControlState s = state(id);
    s.enabled = enabled;
    set(id, s);
}

void ControlStates::setVisible(ControlId id, bool visible)
{
    ControlState s = state(id);
    s.visible = visible;
    set(id, s);
}

void ControlStates::setCaption(ControlId id, const QString& caption)
{
    ControlState s = state(id);
    s.caption = caption;
    set(id, s);
}

void ControlStates::applyHelpFile(bool exists)
{
    setVisible(I::JvNavPanelButton19, exists);
}

void ControlStates::applyReadOnly(bool readOnly)
{
    for (ControlId id : lockedByReadOnly())
        setEnabled(id, !readOnly);
    // Its cells are the table's own lines.
    setEnabled(I::SG, !readOnly);
    // Caption, alert and icon change in one copy, so the button signals at most once and never
    // shows a mix of both states.
    ControlState toggle = state(I::JvNavPanelButton1);
    toggle.caption = readOnly ? u"Make Writeable?"_qs : u"Make ReadOnly?"_qs;
    toggle.alert = readOnly;
    toggle.icon = readOnly ? u"object-locked"_qs : u"object-unlocked"_qs;
    set(I::JvNavPanelButton1, toggle);
}

// Puts the editor items back to their values outside any mode. leaveMemoPad does not touch
// MenuItem22, MenuItem24 or MenuItem27, so after enterMemoPad it is this call that resets them.
void ControlStates::applyReload()
{
    setEnabled(I::MenuItem22, true);
    setEnabled(I::MenuItem24, false);
    setEnabled(I::MenuItem27, false);
    setEnabled(I::MenuItem28, true);
    setEnabled(I::AddinWhitelistItems1, true);
    for (ControlId id : kWhitelistModeItems)
        setEnabled(id, false);
}

void ControlStates::applyBackupExists(bool exists)
{
    setEnabled(I::MenuItem1, exists);
}

void ControlStates::editorPagesOff()
{
    for (ControlId page : kEditorHiddenPages)
        setVisible(page, false);
}

void ControlStates::editorPagesOn()
{
    // Runs backwards, so the pages return last out, first in: Help, Download, Editing, File
    // Handling.
    for (auto page = std::rbegin(kEditorHiddenPages); page != std::rend(kEditorHiddenPages); ++page)
        setVisible(*page, true);
    setVisible(kToolsPage, true);
    setEnabled(kMemoPadButton, true);
    setEnabled(kWhitelistButton, true);
    for (ControlId id : kSearch)
        setEnabled(id, true);
}

// The MemoPad button itself stays enabled, because its menu holds the items that save and exit.
void ControlStates::enterMemoPad()
{
    setEnabled(I::MenuItem24, true);
    setEnabled(I::MenuItem27, true);
    setEnabled(I::MenuItem22, false);
    setEnabled(kWhitelistButton, false);
    for (ControlId id : kSearch)
        setEnabled(id, false);
    editorPagesOff();
    setCaption(kToolsPage, u"MemoPad Mode"_qs);
}

void ControlStates::leaveMemoPad()
{
    editorPagesOn();
    setCaption(kToolsPage, kToolsCaption);
}

void ControlStates::enterWhitelistMode()
{
    setCaption(kToolsPage, u"Whitelist Mode"_qs);
    editorPagesOff();
    setEnabled(kMemoPadButton, false);
    for (ControlId id : kSearch)
        setEnabled(id, false);
    for (ControlId id : kWhitelistIdleItems)
        setEnabled(id, false);
    for (ControlId id : kWhitelistModeItems)
        setEnabled(id, true);
}

// Swaps the two item groups back, then shares editorPagesOn with MemoPad, which also enables the
// MemoPad button and the search controls again.
void ControlStates::leaveWhitelistMode()
{
    for (ControlId id : kWhitelistIdleItems)
        setEnabled(id, true);
    for (ControlId id : kWhitelistModeItems)
        setEnabled(id, false);
    setCaption(kToolsPage, kToolsCaption);
    editorPagesOn();
}

// The Download page is not in this list, since it holds the cancel button.
void ControlStates::downloadPagesOff()
{
    for (ControlId page : kDownloadHiddenPages)
        setVisible(page, false);
}

void ControlStates::downloadPagesOn()
{
    // Back in the order Tools, Help, Editing, File Handling, each to its own place.
    for (auto page = std::rbegin(kDownloadHiddenPages); page != std::rend(kDownloadHiddenPages);
         ++page)
        setVisible(*page, true);
}

void ControlStates::downloadMenusOff()
{
    applyDownloadMenus(false);
}

void ControlStates::downloadMenusOn()
{
    applyDownloadMenus(true);
}

// The cancel button first, then the list buttons, then the pages.
void ControlStates::applyDownloadMenus(bool idle)
{
    setVisible(kCancelButton, !idle);
    // Enabled afresh at each start, so a cancel button disabled during one transfer works in the
    // next.
    if (!idle)
        setEnabled(kCancelButton, true);
    setEnabled(I::JvNavPanelButton13, idle);
    setEnabled(I::JvNavPanelButton14, idle);
    setEnabled(I::ListsButton, idle);
    // Enabling is separate from visibility, which downloadPagesOff and downloadPagesOn control.
    for (ControlId page : kDownloadHiddenPages)
        setEnabled(page, idle);
}

// Hides the button alone; the list buttons and pages stay disabled until downloadMenusOn.
void ControlStates::hideCancelDownload()
{
    setVisible(kCancelButton, false);
}

// A disabled grid, as on a read-only file, refuses the edit and stays unchanged. Otherwise
// wholeRows turns false, which is also the mark cellEditing reads.
bool ControlStates::beginCellEdit()
{
    ControlState grid = state(I::SG);
    if (!grid.enabled)
        return false;
    grid.wholeRows = false;
    set(I::SG, grid);
    return true;
}

// Can be called with no edit open: wholeRows is then already true and set sends nothing.
void ControlStates::endCellEdit()
{
    ControlState grid = state(I::SG);
    grid.wholeRows = true;
    set(I::SG, grid);
}

bool ControlStates::cellEditing() const
{
    return !state(I::SG).wholeRows;
}

} // namespace trellowind
