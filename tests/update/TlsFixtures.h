#pragma once

#include <QSslConfiguration>

#include <memory>

#include "support/HttpServer.h"
#include "support/TestSupport.h"

namespace zeft::test {

// The test certificate authority is trusted for as long as this lives.
class TrustedTestAuthority {
public:
    TrustedTestAuthority() : m_previous(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration config = m_previous;
        config.addCaCertificates(fixturePath(QStringLiteral("update/tls/ca.pem")));
        QSslConfiguration::setDefaultConfiguration(config);
    }
    ~TrustedTestAuthority() { QSslConfiguration::setDefaultConfiguration(m_previous); }
    TrustedTestAuthority(const TrustedTestAuthority&) = delete;
    TrustedTestAuthority& operator=(const TrustedTestAuthority&) = delete;

private:
    QSslConfiguration m_previous;
};

// An HTTPS server with the certificate `name` of tests/fixtures/update/tls: "server" is signed by
// the test authority, "selfsigned" by nobody.
inline std::unique_ptr<HttpServer> newTlsServer(const QString& name = QStringLiteral("server")) {
    return std::make_unique<HttpServer>(
        fixturePath(QStringLiteral("update/tls/") + name + QStringLiteral(".pem")),
        fixturePath(QStringLiteral("update/tls/") + name + QStringLiteral(".key")));
}

} // namespace zeft::test
