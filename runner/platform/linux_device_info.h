#pragma once

#include "core/platform_services.h"

namespace quibbet {

// The machine as Linux describes it: the DMI product name and the
// distribution's release text (os-release PRETTY_NAME).
class LinuxDeviceInfo : public DeviceInfoService {
public:
    explicit LinuxDeviceInfo(QString productNameFile = QStringLiteral("/sys/class/dmi/id/product_name"));
    QString hardwareModel() const override;
    QString osVersion() const override;

private:
    QString m_productNameFile;
};

}  // namespace quibbet
