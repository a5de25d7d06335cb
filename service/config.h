#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vantrel {

// host[:port] of the odds service: the command line's --service-host when
// given, else $VANTREL_SERVICE_HOST when set and not empty, else the default
// compiled in. Either may start with "https://",
// which makes every request to it use TLS, or "http://", the same as none.
QString ServiceHost();
// host[:port] of the vendor's web site: --site-host, else $VANTREL_SITE_HOST,
// else the default; a scheme as above.
QString SiteHost();

// The hosts the command line gives, empty for one it does not; set once at
// start, before any request.
void SetCommandLineHosts(const QString& serviceHost, const QString& siteHost);

// "scheme://host[:port]" of such a host: "https://" kept, any other (or
// none) made "http://"; the scheme's letters in any case.
QString HostBase(const QString& host);

// The login-and-feed request, to `host` as ServiceHost() gives it. `login`
// and `password` are Windows-1251 bytes; each is percent-encoded as a query
// value, so "&", "#", "+", "%", blanks and letters beyond ASCII reach the
// service as typed. Invalid when `host` does not make a valid URL.
QUrl LoginUrl(const QString& host, const QByteArray& login, const QByteArray& password);

// The per-version probe file, as the text that UrlExists takes.
QString ProbeUrl(const QString& host);

// The update page, opened in the browser when this release is withdrawn.
QUrl UpdatePageUrl(const QString& site);

// The vendor's web site.
QUrl SiteUrl(const QString& site);

} // namespace vantrel
