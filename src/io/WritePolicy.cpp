/*
 * Passes questions and notices about a path to the policy's route, under the name resolvedPath()
 * gives; without a route, routes() is false and the notices do nothing.
 */
#include "io/WritePolicy.h"

#include "io/FileStamp.h"

namespace trellowind {

bool WritePolicy::routes(const QString& path) const
{
    return route && route->takes(resolvedPath(path));
}

void WritePolicy::noteRead(const QString& path, std::string_view bytes) const
{
    if (!route)
        return;
    const std::string target = resolvedPath(path);
    if (route->takes(target))
        route->read(target, bytes);
}

void WritePolicy::approveOverwrite(const QString& path) const
{
    if (route)
        route->overwriteApproved(resolvedPath(path));
}

} // namespace trellowind
