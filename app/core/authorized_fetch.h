#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

namespace quibbet {

// What a fetch brought back: the status (0 when none came) and the body.
struct FetchedResource {
    int status = 0;
    QByteArray body;
};

// Fetches addresses of a service the user is signed in to with the user's
// credentials, through the request layer that holds them: the token is put
// on, renewed and the fetch repeated there, as for the service's own calls.
// Code below that layer (the picture loader) reaches it only through this,
// handed over at start-up.
class AuthorizedFetch {
public:
    virtual ~AuthorizedFetch() = default;
    // Whether the credentials may go to this address at all; any other is
    // fetched without them.
    virtual bool covers(const QUrl& url) const = 0;
    // GETs the address; throws when no answer came. Without credentials to
    // send, nothing is sent and the answer is status 401.
    virtual QCoro::Task<FetchedResource> get(QUrl url) = 0;
};

}  // namespace quibbet
