/*
 * Supplies the text that TableDocument::writeDefaultHosts() writes as the stock hosts file, as
 * bytes without line ends.
 */
#include "session/StockHosts.h"

namespace trellowind {

const std::vector<std::string>& stockHostsLines()
{
    // Built on the first call and shared by later ones. \xA9 is a lone byte, not valid UTF-8; the
    // blank after it ends the escape, which would otherwise take in a following hex digit.
    static const std::vector<std::string> lines = {
        "# Copyright \xA9 1993-1999 Microsoft Corp.",
        "#  ",
        "# This is a sample HOSTS file used by Microsoft TCP/IP for Windows.",
        "#  ",
        "# This file contains the mappings of IP addresses to host names. Each",
        "# entry should be kept on an individual line. The IP address should",
        "# be placed in the first column followed by the corresponding host name.",
        "# The IP address and the host name should be separated by at least one",
        "# space.",
        "#  ",
        "# Additionally, comments (such as these) may be inserted on individual",
        "# lines or following the machine name denoted by a '#' symbol.",
        "#  ",
        "# For example:",
        "#  ",
        "# 102.54.94.97 rhino.acme.com # source server",
        "# 38.25.63.10 x.acme.com # x client host",
        "#  ",
        "127.0.0.1 localhost",
    };
    return lines;
}

} // namespace trellowind
