#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vantrel {

// host[:port] of the odds service: $VANTREL_SERVICE_HOST when set and not
// empty, else the default compiled in.
QString ServiceHost();
// host[:port] of the vendor's web site: $VANTREL_SITE_HOST, else the default.
QString SiteHost();

// The login-and-feed request. `login` and `password` are Windows-1251 bytes;
// each is percent-encoded as a query value, so "&", "#", "+", "%", blanks and
// letters beyond ASCII reach the service as typed. Invalid when `host` does
// not make a valid URL.
QUrl LoginUrl(const QString& host, const QByteArray& login, const QByteArray& password);

// The per-version probe file, as the text that UrlExists takes.
QString ProbeUrl(const QString& host);

// The update page, opened in the browser when this release is withdrawn.
QUrl UpdatePageUrl(const QString& site);

// The vendor's web site.
QUrl SiteUrl(const QString& site);

} // namespace vantrel
