/*
 * Reads the version set on the Qt application and joins the host's hardware model and system
 * release into one text.
 */
#include "general_app_data.h"

#include <QCoreApplication>

#include "core/platform_services.h"

namespace quibbet {

QString GeneralAppData::quibbetVersion() {
    return QCoreApplication::applicationVersion();
}

QString GeneralAppData::deviceInfo() {
    const DeviceInfoService* device = PlatformServices::instance().deviceInfoService();
    const QString model = device ? device->hardwareModel() : QString();
    const QString os = device ? device->osVersion() : QString();
    // One missing half discards the other too; without a device service both are empty.
    if (model.isEmpty() || os.isEmpty()) {
        return QStringLiteral("Unknown device");
    }
    return model + QStringLiteral(" : ") + os;
}

}  // namespace quibbet
