#pragma once

#include <functional>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

namespace trellowind::test {

// How the server answers one path.
struct HttpScript
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QList<QByteArray> chunks; // the body, sent piece by piece
    bool chunked = false;     // Transfer-Encoding: chunked instead of Content-Length
    bool noLength = false;    // neither: the body runs until the connection closes
    int delayMs = 0;          // pause before each piece
    int stallAfter = -1;      // after this many pieces, send nothing more (connection open)
    bool silent = false;      // read the request and never answer
};

// An HTTP/1.1 server on 127.0.0.1 inside the test process, answering each path as scripted.
// It runs on the event loop, so a client waiting in a nested loop is served.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    ScriptedHttpServer();

    quint16 port() const { return m_server.serverPort(); }
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port()); }
    void setScript(const QByteArray& path, const HttpScript& script)
    {
        m_scripts.insert(path, script);
    }
    // Successive requests for `path` get `scripts` in turn; the last one answers the rest.
    void setScripts(const QByteArray& path, const QList<HttpScript>& scripts)
    {
        m_queued.insert(path, scripts);
    }
    // The request heads received so far, method line first.
    const QList<QByteArray>& requests() const { return m_requests; }
    // Called when a scripted piece has been sent: tests use it to act mid-body.
    std::function<void(int piece)> onPieceSent;

private:
    void serve(class QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& method, const HttpScript& script);
    void sendPiece(QTcpSocket* socket, HttpScript script, int piece);

    QTcpServer m_server;
    QHash<QByteArray, HttpScript> m_scripts;
    QHash<QByteArray, QList<HttpScript>> m_queued;
    QList<QByteArray> m_requests;
};

} // namespace trellowind::test
