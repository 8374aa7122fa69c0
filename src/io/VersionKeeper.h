#pragma once

#include <string>

namespace trellowind {

// Keeps the content a write is about to replace, so that it can be brought back later (the
// hosts file's history of versions). Told once the write guard has allowed the replace, right
// before it happens. It never refuses: a version that cannot be kept must not stop the write,
// so the keeper notes its own failure for the person instead.
class VersionKeeper
{
public:
    virtual ~VersionKeeper() = default;
    virtual void keepVersion(const std::string& target) = 0;
};

} // namespace trellowind
