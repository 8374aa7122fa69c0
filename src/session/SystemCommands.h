#pragma once

#include <QString>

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

// ServiceRunning of "dnscache": whether the local caching resolver runs.
bool serviceRunning(Platform& platform);

// The commands that look outside the hosts file: "Check DNS Service", "&View Help File" and
// the web links.
class SystemCommands
{
public:
    SystemCommands(Platform& platform, Shell& shell, Prompts& prompts, const AppFiles& files);

    void checkDnsService();
    // The help document this program finds (see findHelpFile); empty when there is none.
    QString helpFile() const;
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
