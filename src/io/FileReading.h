#pragma once

#include "common/ByteBuffer.h"

#include <QString>
#include <string>

namespace trellowind {

struct ReadError
{
    QString path;
    QString reason;
    bool notFound = false;
};

// Reads a whole file. Fails on directories and unreadable files.
bool readWholeFile(const QString& path, std::string& out, ReadError* error = nullptr);
bool readWholeFile(const QString& path, ByteBuffer& out, ReadError* error = nullptr);
// Reads the whole file onto the end of `out`, which keeps what it holds.
bool appendWholeFile(const QString& path, ByteBuffer& out, ReadError* error = nullptr);

} // namespace trellowind
