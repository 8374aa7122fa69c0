/*
 * Answers HTTP requests on the loopback interface with scripted responses. serve() collects bytes
 * until a request head is complete and picks the script, answer() writes the response head, and
 * sendPiece() sends one body chunk per timer shot, rescheduling itself until the chunks run out or
 * a stall is reached. Nothing moves unless the event loop runs.
 */
#include "support/ScriptedHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace trellowind::test {

ScriptedHttpServer::ScriptedHttpServer()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

void ScriptedHttpServer::serve(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A head may arrive over several readyRead signals, so its bytes are kept per connection and
    // freed with the socket.
    auto* buffer = new QByteArray;
    connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer->left(end);
        buffer->remove(0, end + 4);
        m_requests.append(head);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray method = requestLine.value(0);
        const QByteArray path = requestLine.value(1);
        HttpScript script;
        // A queue wins over a single script. Its last entry is copied, not taken: with A and B
        // queued, the first request gets A and later ones B.
        if (QList<HttpScript>& queued = m_queued[path]; !queued.isEmpty()) {
            script = queued.size() > 1 ? queued.takeFirst() : queued.constFirst();
        } else if (m_scripts.contains(path)) {
            script = m_scripts.value(path);
        } else {
            script.status = 404;
            script.reason = "Not Found";
            script.chunks = {"not here"};
        }
        answer(socket, method, script);
    });
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const QByteArray& method,
                                const HttpScript& script)
{
    if (script.silent)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(script.status) + ' ' + script.reason + "\r\n";
    for (const auto& [name, value] : script.headers)
        head += name + ": " + value + "\r\n";
    qsizetype length = 0;
    for (const QByteArray& chunk : script.chunks)
        length += chunk.size();
    // chunked takes precedence over noLength when both are set.
    if (script.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!script.noLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // A HEAD request gets the same headers, including the body's length, but no body.
    if (method == "HEAD") {
        socket->disconnectFromHost();
        return;
    }
    sendPiece(socket, script, 0);
}

void ScriptedHttpServer::sendPiece(QTcpSocket* socket, HttpScript script, int piece)
{
    QPointer<QTcpSocket> guard(socket);
    const auto send = [this, guard, script, piece] {
        QTcpSocket* client = guard.data();
        if (!client)
            return;
        // Tested before the end of the body: with two chunks, stallAfter 2 sends both but
        // withholds the final chunk marker and the close.
        if (script.stallAfter >= 0 && piece >= script.stallAfter)
            return; // the connection stays open and quiet
        if (piece >= script.chunks.size()) {
            if (script.chunked)
                client->write("0\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        const QByteArray& chunk = script.chunks.at(piece);
        // Chunk sizes are written in hexadecimal, so 26 bytes are announced as 1a.
        if (script.chunked)
            client->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        else
            client->write(chunk);
        client->flush();
        if (onPieceSent)
            onPieceSent(piece);
        sendPiece(client, script, piece + 1);
    };
    // Even without a delay the next piece waits for the event loop, which lets a client in the
    // same thread read between pieces.
    if (script.delayMs > 0)
        QTimer::singleShot(script.delayMs, socket, send);
    else
        QTimer::singleShot(0, socket, send);
}

} // namespace trellowind::test
