#include "session/ControlStates.h"

#include "session/CommandSurface.h"

namespace trellowind {

namespace {

// Locked while the hosts file is read-only; everything else stays usable.
constexpr const char* kGatedByReadOnly[] = {
    "JvNavPanelButton2",  "JvNavPanelButton3",         "JvNavPanelButton6",  "JvNavPanelButton7",
    "JvNavPanelButton8",  "JvNavPanelButton9",         "JvNavPanelButton10", "JvNavPanelButton13",
    "JvNavPanelButton14", "JvNavPanelButton15",        "JvNavPanelButton16", "JvNavPanelButton17",
    "Deleteline3",        "DeleteLineAddtoWhitelist2", "ToggleComment1",     kGrid,
};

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

} // namespace trellowind
