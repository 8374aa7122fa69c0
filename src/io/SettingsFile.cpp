/*
 * Converts settings between an IniFile and its bytes on disk, leaving the INI syntax to IniFile.
 */
#include "io/SettingsFile.h"

#include "io/FileReading.h"
#include "io/SafeFileWriter.h"

#include <string>

namespace trellowind {

Result<IniFile> loadIniFile(const QString& path)
{
    std::string bytes;
    ReadError error;
    if (!readWholeFile(path, bytes, &error)) {
        // Other failures must not yield empty settings: saving those later would overwrite the
        // real ones.
        if (error.notFound)
            return IniFile();
        return makeError(u"Cannot open file "_qs + path);
    }
    return IniFile::parseBytes(QByteArray::fromStdString(bytes));
}

Status saveIniFile(const IniFile& ini, const QString& path)
{
    const QByteArray bytes = ini.toBytes();
    // The view borrows from `bytes`, which must outlive this call.
    return writeFileSafely(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace trellowind
