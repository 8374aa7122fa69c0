#include "session/ControlStates.h"

#include "session/CommandSurface.h"

#include <QStringList>

namespace trellowind {

namespace {

// Locked while the hosts file is read-only; everything else stays usable.
constexpr const char* kGatedByReadOnly[] = {
    "JvNavPanelButton2",  "JvNavPanelButton3",         "JvNavPanelButton6",  "JvNavPanelButton7",
    "JvNavPanelButton8",  "JvNavPanelButton9",         "JvNavPanelButton10", "JvNavPanelButton13",
    "JvNavPanelButton14", "JvNavPanelButton15",        "JvNavPanelButton16", "JvNavPanelButton17",
    "Deleteline3",        "DeleteLineAddtoWhitelist2", "ToggleComment1",     kGrid,
};

const QString kToolsPage = u"JvNavPanelPage5"_qs;
const QString kToolsCaption = u"&Tools"_qs;
const QString kMemoPadButton = u"JvNavPanelButton16"_qs;
const QString kWhitelistButton = u"JvNavPanelButton17"_qs;
const QString kCancelButton = u"JvNavPanelButton15"_qs;
const QStringList kSearch = {u"Edit2"_qs, u"JvXPButton1"_qs, u"JvXPButton2"_qs};
// The pages an editor mode takes away, in the order they leave the pane.
const QStringList kEditorHiddenPages = {u"JvNavPanelPage1"_qs, u"JvNavPanelPage2"_qs,
                                        u"JvNavPanelPage3"_qs, u"JvNavPanelPage4"_qs};
// The pages a transfer takes away, in the order they leave the pane.
const QStringList kDownloadHiddenPages = {u"JvNavPanelPage1"_qs, u"JvNavPanelPage2"_qs,
                                          u"JvNavPanelPage4"_qs, kToolsPage};
const QStringList kWhitelistIdleItems = {u"MenuItem28"_qs, u"AddinWhitelistItems1"_qs,
                                         u"MenuItem30"_qs};
const QStringList kWhitelistModeItems = {u"SaveandExitWhitelist1"_qs, u"MenuItem32"_qs};

} // namespace

ControlStates::ControlStates()
{
    for (const ControlSpec& spec : commandSurface()) {
        ControlState s;
        s.visible = spec.visibleAtStart;
        s.enabled = spec.enabledAtStart;
        s.caption = QString::fromUtf8(spec.caption);
        s.icon = spec.icon ? QString::fromUtf8(spec.icon) : QString();
        m_states.insert(QString::fromUtf8(spec.name), s);
    }
    m_states.insert(QString::fromUtf8(kGrid), ControlState{});
}

ControlState ControlStates::state(const QString& name) const
{
    return m_states.value(name);
}

void ControlStates::set(const QString& name, const ControlState& state)
{
    auto it = m_states.find(name);
    if (it != m_states.end() && *it == state)
        return;
    m_states.insert(name, state);
    Q_EMIT changed(name);
}

void ControlStates::setEnabled(const QString& name, bool enabled)
{
    ControlState s = state(name);
    s.enabled = enabled;
    set(name, s);
}

void ControlStates::setVisible(const QString& name, bool visible)
{
    ControlState s = state(name);
    s.visible = visible;
    set(name, s);
}

void ControlStates::setCaption(const QString& name, const QString& caption)
{
    ControlState s = state(name);
    s.caption = caption;
    set(name, s);
}

void ControlStates::applyHelpFile(bool exists)
{
    setVisible(u"JvNavPanelButton19"_qs, exists);
}

void ControlStates::applyReadOnly(bool readOnly)
{
    for (const char* name : kGatedByReadOnly)
        setEnabled(QString::fromUtf8(name), !readOnly);
    ControlState toggle = state(u"JvNavPanelButton1"_qs);
    toggle.caption = readOnly ? u"Make Writeable?"_qs : u"Make ReadOnly?"_qs;
    toggle.alert = readOnly;
    toggle.icon = readOnly ? u"object-locked"_qs : u"object-unlocked"_qs;
    set(u"JvNavPanelButton1"_qs, toggle);
}

void ControlStates::applyReload()
{
    setEnabled(u"MenuItem22"_qs, true);
    setEnabled(u"MenuItem24"_qs, false);
    setEnabled(u"MenuItem27"_qs, false);
    setEnabled(u"MenuItem28"_qs, true);
    setEnabled(u"AddinWhitelistItems1"_qs, true);
    for (const QString& name : kWhitelistModeItems)
        setEnabled(name, false);
}

void ControlStates::applyBackupExists(bool exists)
{
    setEnabled(u"MenuItem1"_qs, exists);
}

void ControlStates::editorPagesOff()
{
    for (const QString& page : kEditorHiddenPages)
        setVisible(page, false);
}

void ControlStates::editorPagesOn()
{
    for (auto it = kEditorHiddenPages.crbegin(); it != kEditorHiddenPages.crend(); ++it)
        setVisible(*it, true);
    setVisible(kToolsPage, true);
    setEnabled(kMemoPadButton, true);
    setEnabled(kWhitelistButton, true);
    for (const QString& name : kSearch)
        setEnabled(name, true);
}

void ControlStates::enterMemoPad()
{
    setEnabled(u"MenuItem24"_qs, true);
    setEnabled(u"MenuItem27"_qs, true);
    setEnabled(u"MenuItem22"_qs, false);
    setEnabled(kWhitelistButton, false);
    for (const QString& name : kSearch)
        setEnabled(name, false);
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
    for (const QString& name : kSearch)
        setEnabled(name, false);
    for (const QString& name : kWhitelistIdleItems)
        setEnabled(name, false);
    for (const QString& name : kWhitelistModeItems)
        setEnabled(name, true);
}

void ControlStates::leaveWhitelistMode()
{
    for (const QString& name : kWhitelistIdleItems)
        setEnabled(name, true);
    for (const QString& name : kWhitelistModeItems)
        setEnabled(name, false);
    setCaption(kToolsPage, kToolsCaption);
    editorPagesOn();
}

void ControlStates::downloadPagesOff()
{
    for (const QString& page : kDownloadHiddenPages)
        setVisible(page, false);
}

void ControlStates::downloadPagesOn()
{
    // Back in the order Tools, Help, Editing, File Handling, each to its own place.
    for (auto it = kDownloadHiddenPages.crbegin(); it != kDownloadHiddenPages.crend(); ++it)
        setVisible(*it, true);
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
    if (!idle)
        setEnabled(kCancelButton, true);
    setEnabled(u"JvNavPanelButton13"_qs, idle);
    setEnabled(u"JvNavPanelButton14"_qs, idle);
    for (const QString& page : kDownloadHiddenPages)
        setEnabled(page, idle);
}

void ControlStates::hideCancelDownload()
{
    setVisible(kCancelButton, false);
}

bool ControlStates::beginCellEdit()
{
    ControlState grid = state(QString::fromUtf8(kGrid));
    if (!grid.enabled)
        return false;
    grid.wholeRows = false;
    set(QString::fromUtf8(kGrid), grid);
    return true;
}

void ControlStates::endCellEdit()
{
    ControlState grid = state(QString::fromUtf8(kGrid));
    grid.wholeRows = true;
    set(QString::fromUtf8(kGrid), grid);
}

bool ControlStates::cellEditing() const
{
    return !state(QString::fromUtf8(kGrid)).wholeRows;
}

} // namespace trellowind
