#pragma once

#include <functional>
#include <QString>

namespace trellowind {

// What a load shows while it runs: each step begins at 0 of `maximum` under its caption, and
// then moves on. Either may be empty.
struct LoadProgress
{
    std::function<void(qint64 maximum, const QString& caption)> stepStarted;
    std::function<void(qint64 position)> advanced;
};

} // namespace trellowind
