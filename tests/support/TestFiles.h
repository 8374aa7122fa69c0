/*
 * Declares the helpers that read and write whole files as bytes.
 */
#pragma once

#include <QByteArray>
#include <QString>

namespace trellowind::test {

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

} // namespace trellowind::test
