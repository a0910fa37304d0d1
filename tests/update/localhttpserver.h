#pragma once

// A small HTTP(S) server on 127.0.0.1 for the tests. It runs on the test's own
// event loop, which keeps turning while the client waits for its reply.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// A certificate for 127.0.0.1, valid 2000-2100, used only by these tests.
inline const char kLocalCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABHdYZtztGW50nFpY
Zc0EeRedtX5jGFCKBFCzw8BKPxeW7W+qzCvk5S1e8hX5ILyeOeacYJTGc81pKDiC
FFHZ8NGjQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQUA0TezL8kUCFsyPlBvYoZ8M+8mlwwCgYIKoZIzj0EAwIDRwAwRAIgV0Wa
t+zhJrIFzgxSKydIE4B+PfvlxLXUTpAUreJ4oUoCIFMvy9kTdIbRsDjqY0/t4J9O
eR8bXsmM5XueptyUp1gT
-----END CERTIFICATE-----
)";
inline const char kLocalKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg2uGdz2T6Cbai3ldv
wwAoK4FnQrvLIQEZphdG7ReiJg6hRANCAAR3WGbc7RludJxaWGXNBHkXnbV+YxhQ
igRQs8PASj8Xlu1vqswr5OUtXvIV+SC8njnmnGCUxnPNaSg4ghRR2fDR
-----END PRIVATE KEY-----
)";

class LocalHttpServer {
public:
    enum class Mode {
        Answer,  // status line, headers and the whole body at once
        Delayed, // the same, after stepMs
        Drip,    // headers, then one byte of the body every stepMs
        Silent,  // reads the request and never answers
        Raw,     // the body is the whole answer, head included, then closes
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        Mode mode = Mode::Answer;
        int stepMs = 0;
    };

    explicit LocalHttpServer(bool tls = false) : tls_(tls)
    {
        if (tls) {
            auto *ssl = new QSslServer;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(QByteArray(kLocalCertificatePem)));
            config.setPrivateKey(QSslKey(QByteArray(kLocalKeyPem), QSsl::Ec));
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            server_.reset(ssl);
            QObject::connect(ssl, &QTcpServer::pendingConnectionAvailable, ssl,
                             [this] { acceptAll(); });
        } else {
            server_ = std::make_unique<QTcpServer>();
            QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(),
                             [this] { acceptAll(); });
        }
        server_->listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return server_->isListening(); }

    void setReply(const QString &path, const Reply &reply) { replies_[path] = reply; }

    QString url(const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(server_->serverPort())
            .arg(path);
    }
    QString baseUrl() const { return url(QString()); }

    // Request lines seen so far, such as "GET /brk/newver.htm HTTP/1.1".
    QStringList requests;

    // A port on 127.0.0.1 that nobody listens on.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void acceptAll()
    {
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QObject::destroyed, server_.get(),
                             [this, socket] { pending_.remove(socket); });
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { readRequest(socket); });
        }
    }

    void readRequest(QTcpSocket *socket)
    {
        QByteArray &seen = pending_[socket];
        seen += socket->readAll();
        if (!seen.contains("\r\n\r\n"))
            return;
        const QByteArray line = seen.left(seen.indexOf("\r\n"));
        pending_.remove(socket);
        requests << QString::fromLatin1(line);
        const QList<QByteArray> parts = line.split(' ');
        const QString path = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
        answer(socket, replies_.value(path, Reply{404, "<html>no such page</html>"}));
    }

    static void answer(QTcpSocket *socket, const Reply &reply)
    {
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                                (reply.status == 200 ? " OK" : " Error") +
                                "\r\nContent-Type: text/html\r\nContent-Length: " +
                                QByteArray::number(reply.body.size()) +
                                "\r\nConnection: close\r\n\r\n";
        switch (reply.mode) {
        case Mode::Silent:
            return;
        case Mode::Raw:
            socket->write(reply.body);
            socket->disconnectFromHost();
            return;
        case Mode::Answer:
            socket->write(head + reply.body);
            socket->disconnectFromHost();
            return;
        case Mode::Delayed:
            QTimer::singleShot(reply.stepMs, socket, [socket, head, reply] {
                socket->write(head + reply.body);
                socket->disconnectFromHost();
            });
            return;
        case Mode::Drip: {
            socket->write(head);
            auto *timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, reply] {
                if (*sent >= reply.body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(reply.body.mid((*sent)++, 1));
            });
            timer->start(reply.stepMs);
            return;
        }
        }
    }

    bool tls_;
    std::unique_ptr<QTcpServer> server_;
    QHash<QString, Reply> replies_;
    QHash<QTcpSocket *, QByteArray> pending_;
};
