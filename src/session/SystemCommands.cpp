// The commands that look outside the hosts file: the DNS client check, the help file and the
// web links.
#include "session/SystemCommands.h"

#include "hosts/Shell.h"
#include "session/AppFiles.h"
#include "session/Prompts.h"
#include "system/Platform.h"

namespace trellowind {

namespace {

struct LinkSetting
{
    const char* key;
    const char* fallback;
};

// [Links] in the settings file; these are the values when it names none.
LinkSetting linkSetting(WebLink link)
{
    switch (link) {
    case WebLink::Home:
        return {"Home", "https://trellowind.org/"};
    case WebLink::Donate:
        return {"Donate", "https://www.paypal.com/donate/?business=donate%40trellowind.org&"
                          "item_name=Trellowind+Hosts+File+Editor"};
    case WebLink::Forum:
        return {"Forum", "https://www.ferronel.com/forums/"};
    case WebLink::MvpsHosts:
        return {"MVPsHosts", "https://winhelp2002.mvps.org/hosts.htm"};
    case WebLink::HpHosts:
        return {"HpHosts", "https://web.archive.org/web/2019/https://hosts-file.net/"};
    }
    return {"Home", "https://trellowind.org/"};
}

} // namespace

bool serviceRunning(Platform& platform, const QString& machine, const QString& service)
{
    return platform.serviceState(machine, service) == kServiceRunning;
}

SystemCommands::SystemCommands(Platform& platform, Shell& shell, Prompts& prompts,
                               const AppFiles& files)
    : m_platform(platform), m_shell(shell), m_prompts(prompts), m_files(files)
{}

void SystemCommands::checkDnsService()
{
    if (serviceRunning(m_platform, {}, u"dnscache"_qs))
        m_prompts.inform(MessageKind::Warning, u"DNS Service IS running"_qs);
    else
        m_prompts.inform(MessageKind::Information, u"DNS Service is NOT running"_qs);
}

void SystemCommands::viewHelpFile()
{
    // Whether the desktop could open it is not examined: a missing file opens nothing.
    m_shell.openWithDesktop(m_files.helpFilePath());
}

QString SystemCommands::webAddress(WebLink link) const
{
    const LinkSetting setting = linkSetting(link);
    return m_files.settingValue(u"Links"_qs, QString::fromUtf8(setting.key),
                                QString::fromUtf8(setting.fallback));
}

void SystemCommands::launchWebsite(WebLink link)
{
    m_shell.openWithDesktop(webAddress(link));
}

} // namespace trellowind
