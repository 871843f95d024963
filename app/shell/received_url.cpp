#include "received_url.h"

#include <QUrl>
#include <QUrlQuery>

#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_arguments.h"

namespace quibbet {

void handleReceivedUrl(const QString& url) {
    consolePrint(QStringLiteral("🎯 Protocol URL received: ") + url);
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
    navigator->pushNamed(QStringLiteral("communication"), QVariant::fromValue(args));
}

}  // namespace quibbet
