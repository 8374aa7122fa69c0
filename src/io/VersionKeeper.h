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
    // The write has begun: the content it will replace is on disk already, so the keeper may
    // start reading it now, beside the write. Followed by keepVersion or abandonVersion.
    virtual void beginVersion(const std::string& target) { (void)target; }
    virtual void keepVersion(const std::string& target) = 0;
    // The write begun failed or was given up: nothing of it may be kept.
    virtual void abandonVersion() {}
};

} // namespace trellowind
