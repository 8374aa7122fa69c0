#pragma once

// What the fuzz targets share: a shell that answers nothing, a scratch directory, and a check
// that stops the run on a broken invariant (the fuzzer then keeps the input).
#include "session/Shell.h"

#include <cstdio>
#include <cstdlib>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace trellowind::fuzz {

class QuietShell : public Shell
{
public:
    bool askOkCancel(MessageKind, const QString&) override { return false; }
    void showMessage(MessageKind, const QString&, const QString&) override {}
    std::optional<QString> chooseOpenFile(const QString&, const QString&) override { return {}; }
    std::optional<QString> chooseSaveFile(const QString&, const QString&) override { return {}; }
    void setStatusMaximum(qint64) override {}
    void setStatusPosition(qint64) override {}
    void setStatusCaption(const QString&) override {}
    void setBusy(bool) override {}
    void processEvents() override {}
    void setClipboardText(const QByteArray&) override {}
    void openWithDesktop(const QString&) override {}
    void requestQuit() override {}
};

// A directory of this process's own for the files a target needs.
inline QString scratchDir()
{
    static const QString dir = [] {
        const QString path = QDir::tempPath() + u"/trellowind-fuzz-"_qs +
                             QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        return QString(path + u'/');
    }();
    return dir;
}

inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace trellowind::fuzz
