#pragma once

#include "session/CommandSurface.h"

#include <array>
#include <QObject>
#include <QString>

namespace trellowind {

struct ControlState
{
    bool visible = true;
    bool enabled = true;
    QString caption;
    bool alert = false; // drawn in red, as "Make Writeable?" is
    QString icon;
    bool wholeRows = true; // the grid only: whole-row selection, off while a cell is edited

    bool operator==(const ControlState&) const = default;
};

// The shown, enabled and caption state of every control, decided by the core's rules. The
// window only binds its widgets to it, so the rules are tested without any widget. The grid
// `SG` counts as enabled when its cells may be edited.
//
// Every rule that changes the command surface after start-up lives here. A rule sets only the
// controls it names, so where two rules touch one control the one applied last wins.
class ControlStates : public QObject
{
    Q_OBJECT

public:
    ControlStates();

    ControlState state(ControlId id) const;
    void setEnabled(ControlId id, bool enabled);
    void setVisible(ControlId id, bool visible);
    void setCaption(ControlId id, const QString& caption);
    void set(ControlId id, const ControlState& state);

    // At start-up only: "&View Help File" is there when the help file is.
    void applyHelpFile(bool exists);

    // The controls that the read-only hosts file locks, and the toggle's caption.
    void applyReadOnly(bool readOnly);

    // Every reload: both editor modes' menus back to their idle states.
    void applyReload();
    // "Restore Backup" follows the backup file: at every reload and after "Create Backup".
    void applyBackupExists(bool exists);

    // MemoPad mode: only the Tools page, captioned "MemoPad Mode".
    void enterMemoPad();
    void leaveMemoPad();
    // Whitelist mode: only the Tools page, captioned "Whitelist Mode".
    void enterWhitelistMode();
    void leaveWhitelistMode();
    // The pages an editor mode takes away and gives back, each to its own place.
    void editorPagesOff();
    void editorPagesOn();

    // A transfer in progress: only the Download page, with "Cancel Download".
    void downloadPagesOff();
    void downloadPagesOn();
    void downloadMenusOff();
    void downloadMenusOn();
    void hideCancelDownload();

    // Cell editing: whole-row selection off until the cell editor is left. Refused (false)
    // while the cells may not be edited.
    bool beginCellEdit();
    void endCellEdit();
    bool cellEditing() const;

Q_SIGNALS:
    void changed(trellowind::ControlId id);

private:
    void applyDownloadMenus(bool idle);

    std::array<ControlState, kControlCount> m_states;
};

} // namespace trellowind
