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

// Certificates used only by these tests, all valid 2000-2100 unless said.
// One for 127.0.0.1 that signs itself, with its own key.
inline const char kSelfSignedPem[] = R"(-----BEGIN CERTIFICATE-----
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
inline const char kSelfSignedKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg2uGdz2T6Cbai3ldv
wwAoK4FnQrvLIQEZphdG7ReiJg6hRANCAAR3WGbc7RludJxaWGXNBHkXnbV+YxhQ
igRQs8PASj8Xlu1vqswr5OUtXvIV+SC8njnmnGCUxnPNaSg4ghRR2fDR
-----END PRIVATE KEY-----
)";

// A certification authority of the tests' own, and what it signed: the vendor
// (127.0.0.1 and vendor.brisko.invalid), the same expired in 2001, and another
// host (elsewhere.brisko.invalid, 127.0.0.2). The three share one key.
inline const char kTestCaPem[] = R"(-----BEGIN CERTIFICATE-----
MIIBaDCCAQ6gAwIBAgIBATAKBggqhkjOPQQDAjAZMRcwFQYDVQQDDA5Ccmlza28g
dGVzdCBDQTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowGTEXMBUG
A1UEAwwOQnJpc2tvIHRlc3QgQ0EwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQN
uApfNp9UJJvdATqGletVE5AmvENVEno4NJzWfzHrKW8pDlgZksiLfBTF3nN7H3Hh
jVPgXwd2etXndWFjpNRro0UwQzASBgNVHRMBAf8ECDAGAQH/AgEAMA4GA1UdDwEB
/wQEAwIBBjAdBgNVHQ4EFgQU2cUMQWTUouuqL6CFbsthpMHPQtkwCgYIKoZIzj0E
AwIDSAAwRQIhALA/bdlLjl5BZgNo2eJy8l36dlavCuJdxqgBRUTvhhf3AiAS9UT2
1Ou7KR/UFrc4RsObAsgbtYA1cu64ptBlDzFIdw==
-----END CERTIFICATE-----
)";
inline const char kVendorPem[] = R"(-----BEGIN CERTIFICATE-----
MIIBizCCATKgAwIBAgIBAjAKBggqhkjOPQQDAjAZMRcwFQYDVQQDDA5Ccmlza28g
dGVzdCBDQTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowFDESMBAG
A1UEAwwJMTI3LjAuMC4xMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE9YNjh498
eiHCkU66ZtYjlzg0FNCrKlqbE/27i4NDTP8g94Ngz15PgtwzbmrENREUX/KGflO0
1QKqAaxY4Ip33qNuMGwwDAYDVR0TAQH/BAIwADAmBgNVHREEHzAdhwR/AAABghV2
ZW5kb3IuYnJpc2tvLmludmFsaWQwEwYDVR0lBAwwCgYIKwYBBQUHAwEwHwYDVR0j
BBgwFoAU2cUMQWTUouuqL6CFbsthpMHPQtkwCgYIKoZIzj0EAwIDRwAwRAIgaFNp
+u+usSLJOH7IIkny6s1IzDtt83ByHkk21mTXoX0CIB+62JkKR8oP035t9iF6UnBf
arKMjdiF+s9ZxPRpki/6
-----END CERTIFICATE-----
)";
inline const char kExpiredPem[] = R"(-----BEGIN CERTIFICATE-----
MIIBijCCATCgAwIBAgIBAzAKBggqhkjOPQQDAjAZMRcwFQYDVQQDDA5Ccmlza28g
dGVzdCBDQTAeFw0wMDAxMDEwMDAwMDBaFw0wMTAxMDEwMDAwMDBaMBQxEjAQBgNV
BAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABPWDY4ePfHoh
wpFOumbWI5c4NBTQqypamxP9u4uDQ0z/IPeDYM9eT4LcM25qxDURFF/yhn5TtNUC
qgGsWOCKd96jbjBsMAwGA1UdEwEB/wQCMAAwJgYDVR0RBB8wHYcEfwAAAYIVdmVu
ZG9yLmJyaXNrby5pbnZhbGlkMBMGA1UdJQQMMAoGCCsGAQUFBwMBMB8GA1UdIwQY
MBaAFNnFDEFk1KLrqi+ghW7LYaTBz0LZMAoGCCqGSM49BAMCA0gAMEUCIDlBa5Kx
xF9wXCPq7coCnU+0239QG0ruOkMNcxov/ahqAiEA5khMovQLoXpR7iP0MsjEI3eJ
6Js0GZY8Te2GkKlxJbI=
-----END CERTIFICATE-----
)";
inline const char kElsewherePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBnjCCAUSgAwIBAgIBBDAKBggqhkjOPQQDAjAZMRcwFQYDVQQDDA5Ccmlza28g
dGVzdCBDQTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowIzEhMB8G
A1UEAwwYZWxzZXdoZXJlLmJyaXNrby5pbnZhbGlkMFkwEwYHKoZIzj0CAQYIKoZI
zj0DAQcDQgAE9YNjh498eiHCkU66ZtYjlzg0FNCrKlqbE/27i4NDTP8g94Ngz15P
gtwzbmrENREUX/KGflO01QKqAaxY4Ip33qNxMG8wDAYDVR0TAQH/BAIwADApBgNV
HREEIjAgghhlbHNld2hlcmUuYnJpc2tvLmludmFsaWSHBH8AAAIwEwYDVR0lBAww
CgYIKwYBBQUHAwEwHwYDVR0jBBgwFoAU2cUMQWTUouuqL6CFbsthpMHPQtkwCgYI
KoZIzj0EAwIDSAAwRQIhAMO6aM4jesemkkROQHiXOWcrtDtN/rw9brgAaPtFlv2M
AiBELFNyiNVPcQEPVG6k7FuAZ0b3rFNVOiUvjmdkV74pWg==
-----END CERTIFICATE-----
)";
inline const char kSignedKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgzPfTz9S2nOnJCWHu
fVhIYv/WSiFHlD6WPhmU8+tk/JahRANCAAT1g2OHj3x6IcKRTrpm1iOXODQU0Ksq
WpsT/buLg0NM/yD3g2DPXk+C3DNuasQ1ERRf8oZ+U7TVAqoBrFjginfe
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

    // Plain HTTP; HTTPS with a certificate and its key.
    explicit LocalHttpServer(const char *certificatePem = nullptr,
                             const char *keyPem = kSignedKeyPem)
        : tls_(certificatePem != nullptr)
    {
        if (tls_) {
            auto *ssl = new QSslServer;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(QByteArray(certificatePem)));
            config.setPrivateKey(QSslKey(QByteArray(keyPem), QSsl::Ec));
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

    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("%1://%2:%3%4")
            .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), host)
            .arg(server_->serverPort())
            .arg(path);
    }
    QString baseUrl() const { return url(QString()); }

    // Request lines seen so far, such as "GET /brk/newver.htm HTTP/1.1".
    QStringList requests;
    // The last request's header lines.
    QByteArray lastHead;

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
        lastHead = seen.left(seen.indexOf("\r\n\r\n"));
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
