#pragma once

#include <QProcessEnvironment>

#include "core/platform_services.h"

namespace quibbet {

// The machine as Linux describes it: the DMI product name, the
// distribution's release text (os-release PRETTY_NAME), and the desktop and
// session the desktop's session manager announces in the environment.
class LinuxDeviceInfo : public DeviceInfoService {
public:
    explicit LinuxDeviceInfo(QString productNameFile = QStringLiteral("/sys/class/dmi/id/product_name"),
                             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    QString hardwareModel() const override;
    QString osVersion() const override;
    QString desktopName() const override;
    QString sessionType() const override;

private:
    QString m_productNameFile;
    QProcessEnvironment m_environment;
};

}  // namespace quibbet
