#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <utility>
#include <vector>

namespace pellox::test {

// A small HTTP/1.1 server on 127.0.0.1, in the test's own event loop, for replies the fixture
// server does not give: each request's head is gathered however it arrives, kept, and answered by
// `answer` with the raw bytes of a whole response (the connection then closes). An empty answer
// is never sent: that connection is held open and silent, like a server that hangs.
class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
    };
    using Answer = std::function<QByteArray(const Request&)>;

    explicit LoopbackHttpServer(Answer answer) : m_answer(std::move(answer)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { read(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const std::vector<Request>& requests() const { return m_requests; }

    // A response with a status line, the given extra header lines and a body.
    static QByteArray response(const QByteArray& status, const QByteArray& headers,
                               const QByteArray& body) {
        return "HTTP/1.1 " + status + "\r\n" + headers +
               "Content-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void read(QTcpSocket* socket) {
        QByteArray& head = m_pending[socket];
        head += socket->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = head.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        m_pending.remove(socket);
        m_requests.push_back(request);
        const QByteArray reply = m_answer(request);
        if (reply.isEmpty()) return;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    Answer m_answer;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    std::vector<Request> m_requests;
};

}  // namespace pellox::test
