#pragma once

namespace trellowind {

// Tells nscd, where it runs, to forget the hosts it has cached, so that a changed hosts file
// takes effect at once. systemd-resolved watches the file itself.
void flushNscdHosts();

} // namespace trellowind
