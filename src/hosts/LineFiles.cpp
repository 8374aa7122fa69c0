#include "hosts/LineFiles.h"

#include "hosts/SafeFile.h"

#include <algorithm>
#include <QFileInfo>

namespace trellowind {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kCtrlZWindow = 128;

Status writeWithPrefix(std::string_view prefix, const std::vector<std::string>& lines,
                       const QString& path, const QString& rescueDir)
{
    SafeFileWriter writer(path, rescueDir);
    bool ok = writer.open() && writer.write(prefix);
    for (std::size_t i = 0; ok && i < lines.size(); ++i)
        ok = writer.write(lines[i]) && writer.write("\r\n");
    if (ok && writer.commit())
        return {};
    return makeError(ioErrorMessage(writer.error()));
}

} // namespace

Status WriteLinesToFile(const std::vector<std::string>& lines, const QString& path,
                        const QString& rescueDir)
{
    return writeWithPrefix({}, lines, path, rescueDir);
}

Status AppendLinesToFile(const std::vector<std::string>& lines, const QString& path,
                         const QString& rescueDir)
{
    std::string old;
    if (QFileInfo::exists(path)) {
        ReadError error;
        if (!readWholeFile(path, old, &error))
            return makeError(error.reason);
        const std::size_t windowStart = old.size() > kCtrlZWindow ? old.size() - kCtrlZWindow : 0;
        const auto ctrlZ =
            std::find(old.begin() + static_cast<std::ptrdiff_t>(windowStart), old.end(), kCtrlZ);
        old.erase(ctrlZ, old.end());
        if (!old.empty() && old.back() != '\n' && old.back() != '\r')
            old.append("\r\n");
    }
    return writeWithPrefix(old, lines, path, rescueDir);
}

} // namespace trellowind
