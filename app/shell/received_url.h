#pragma once

#include <QString>

namespace quibbet {

// Handles an address of the app's URL scheme handed over by the browser: it
// carries the Jira authorization code and state, which the "communication"
// screen checks and exchanges. Nothing is checked here.
void handleReceivedUrl(const QString& url);

}  // namespace quibbet
