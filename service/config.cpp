/*
 * Picks the service and web-site hosts and builds the request URLs from them. Command-line hosts
 * live in two function-local strings that SetCommandLineHosts fills, and ServiceHost and SiteHost
 * read them on each call, falling back to an environment variable and then the compiled-in
 * default. Every URL builder passes its host through HostBase first, so a scheme given in any
 * letter case, or none, comes out as a lower-case scheme prefix.
 */
#include "service/config.h"

#include <QtGlobal>

namespace vantrel {

namespace {

QString& commandLineServiceHost() {
    static QString host;
    return host;
}

QString& commandLineSiteHost() {
    static QString host;
    return host;
}

// An empty option or an empty variable counts as unset, so each falls through to the next source.
QString chooseHost(const QString& option, const char* variable, const char* fallback) {
    if (!option.isEmpty())
        return option;
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

bool startsWith(const QString& text, QLatin1String prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

QString HostBase(const QString& host) {
    static constexpr QLatin1String https("https://");
    static constexpr QLatin1String http("http://");
    if (startsWith(host, https))
        return https + host.mid(https.size());
    return http + (startsWith(host, http) ? host.mid(http.size()) : host);
}

QString ServiceHost() {
    return chooseHost(commandLineServiceHost(), "VANTREL_SERVICE_HOST",
                      VANTREL_DEFAULT_SERVICE_HOST);
}

QString SiteHost() {
    return chooseHost(commandLineSiteHost(), "VANTREL_SITE_HOST", VANTREL_DEFAULT_SITE_HOST);
}

void SetCommandLineHosts(const QString& serviceHost, const QString& siteHost) {
    commandLineServiceHost() = serviceHost;
    commandLineSiteHost() = siteHost;
}

QUrl LoginUrl(const QString& host, const QByteArray& login, const QByteArray& password) {
    // Built from encoded bytes in strict mode: QUrl's own query encoding would
    // go through UTF-8 or leave "+" for the server to read as a blank.
    const QByteArray encoded = HostBase(host).toUtf8() +
                               "/login/vantrel.php?login=" + login.toPercentEncoding() +
                               "&pass=" + password.toPercentEncoding();
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString ProbeUrl(const QString& host) {
    return HostBase(host) + QStringLiteral("/refresh/vantrel" VANTREL_VERSION ".txt");
}

QUrl UpdatePageUrl(const QString& site) {
    return QUrl(HostBase(site) +
                    QStringLiteral("/index.php?option=com_content&view=article&id=170&Itemid=34"),
                QUrl::StrictMode);
}

QUrl SiteUrl(const QString& site) {
    return QUrl(HostBase(site), QUrl::StrictMode);
}

} // namespace vantrel
