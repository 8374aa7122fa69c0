#pragma once

#include <QHash>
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

    bool operator==(const ControlState&) const = default;
};

// The shown, enabled and caption state of every control, decided by the core's rules. The
// window only binds its widgets to it, so the rules are tested without any widget. The grid
// `SG` counts as enabled when its cells may be edited.
class ControlStates : public QObject
{
    Q_OBJECT

public:
    ControlStates();

    ControlState state(const QString& name) const;
    void setEnabled(const QString& name, bool enabled);
    void setVisible(const QString& name, bool visible);
    void setCaption(const QString& name, const QString& caption);
    void set(const QString& name, const ControlState& state);

    // Rule 2: the controls that the read-only hosts file locks.
    void applyReadOnly(bool readOnly);

Q_SIGNALS:
    void changed(const QString& name);

private:
    QHash<QString, ControlState> m_states;
};

} // namespace trellowind
