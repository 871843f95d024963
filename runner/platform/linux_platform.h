#pragma once

#include <memory>

namespace quibbet {

class SingleInstanceUrlService;

// Registers this host's implementations of the app's platform interfaces and
// the program's own channel, in that order.
void registerPlatformServices(std::unique_ptr<SingleInstanceUrlService> urlIntake);
void unregisterPlatformServices();

}  // namespace quibbet
