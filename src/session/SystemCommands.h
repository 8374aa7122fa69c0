#pragma once

#include <QString>
#include <QtGlobal>

namespace trellowind {

class AppFiles;
class Platform;
class Prompts;
class Shell;

// The outside web addresses the program opens; each is a setting in [Links].
enum class WebLink
{
    Home,
    Donate,
    Forum,
    MvpsHosts,
    HpHosts
};

inline constexpr quint32 kServiceRunning = 4;

// Whether `service` runs on `machine` (empty: this one).
bool serviceRunning(Platform& platform, const QString& machine, const QString& service);

// The commands that look outside the hosts file: "Check DNS Service", "&View Help File" and
// the web links.
class SystemCommands
{
public:
    SystemCommands(Platform& platform, Shell& shell, Prompts& prompts, const AppFiles& files);

    void checkDnsService();
    void viewHelpFile();
    QString webAddress(WebLink link) const;
    void launchWebsite(WebLink link);

private:
    Platform& m_platform;
    Shell& m_shell;
    Prompts& m_prompts;
    const AppFiles& m_files;
};

} // namespace trellowind
