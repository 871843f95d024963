#include "received_url.h"

#include <QUrl>
#include <QUrlQuery>

#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_arguments.h"
#include "core/route_names.h"

namespace quibbet {
namespace {

// The address as received, with the value of every "code" parameter (the
// authorization code, a credential) replaced. Only the query is looked at,
// split the way the address is read below, so what the line shows is what
// the app went on to use, minus the code.
QString withCodeMasked(const QString& url) {
    const qsizetype queryStart = url.indexOf(QLatin1Char('?'));
    if (queryStart < 0) {
        return url;
    }
    qsizetype queryEnd = url.indexOf(QLatin1Char('#'), queryStart);
    if (queryEnd < 0) {
        queryEnd = url.size();
    }
    QStringList items = url.mid(queryStart + 1, queryEnd - queryStart - 1).split(QLatin1Char('&'));
    for (QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? item : item.left(equals);
        if (equals >= 0 && QUrl::fromPercentEncoding(key.toUtf8()) == QLatin1String("code")) {
            item = key + QStringLiteral("=***");
        }
    }
    return url.left(queryStart + 1) + items.join(QLatin1Char('&')) + url.mid(queryEnd);
}

}  // namespace

void handleReceivedUrl(const QString& url) {
    consolePrint(QStringLiteral("🎯 Protocol URL received: ") + withCodeMasked(url));
    const QUrlQuery query(QUrl(url).query(QUrl::FullyEncoded));
    if (query.isEmpty()) {
        consolePrint(QStringLiteral("🎯 No query parameters found in the URL."));
        return;
    }
    QString code;
    QString state;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("code")) {
            code = value;
        } else if (key == QLatin1String("state")) {
            state = value;
        }
    }
    Navigator* navigator = navigatorKey().currentState();
    if (!navigator) {
        return;
    }
    const CommunicationLoaderArgs args{QObject::tr("Authenticating"),
                                       QObject::tr("Please keep your application open..."), code, state};
    navigator->pushNamed(routes::kCommunication, QVariant::fromValue(args));
}

}  // namespace quibbet
