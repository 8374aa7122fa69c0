#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace trellowind::test {

struct ZipMember
{
    QByteArray name; // as stored, folders included
    QByteArray data;
    bool stored = false;    // no compression
    bool encrypted = false; // AES-256 with the password "secret"
};

// Writes a ZIP archive with these members, in this order. False when libzip failed.
bool writeZip(const QString& path, const QList<ZipMember>& members);

// `data` as one gzip member, as a server sends a list compressed.
QByteArray gzip(const QByteArray& data);

} // namespace trellowind::test
