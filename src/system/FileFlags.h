#pragma once

#include "common/Result.h"

#include <QString>

namespace trellowind {

// The immutable flag (chattr +i): the one protection that stops root as well.
bool isImmutable(const QString& path);
Status setImmutable(const QString& path, bool immutable);

} // namespace trellowind
