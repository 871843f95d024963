#pragma once

#include "core/navigator.h"

namespace quibbet {

// Publications the last run left unfinished (the app quit or was killed while
// files uploaded) are finished once the user is signed in: at the first
// report or drafts screen, when the session and its site are known.
class PublicationResumer : public NavigatorObserver {
public:
    void didPush(Route* route, Route* previousRoute) override;
    void didPop(Route*, Route*) override {}
    void didReplace(Route* newRoute, Route*) override { didPush(newRoute, nullptr); }
    void didRemove(Route*, Route*) override {}

    // Tests start the app more than once in one process.
    void reset() { m_started = false; }

private:
    bool m_started = false;
};

PublicationResumer& publicationResumer();

}  // namespace quibbet
