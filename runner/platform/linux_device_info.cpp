/*
 * Reads the model name from a file on each call and leaves the system's name to QSysInfo.
 */
#include "linux_device_info.h"

#include <QFile>
#include <QSysInfo>

namespace quibbet {

LinuxDeviceInfo::LinuxDeviceInfo(QString productNameFile) : m_productNameFile(std::move(productNameFile)) {}

QString LinuxDeviceInfo::hardwareModel() const {
    QFile file(m_productNameFile);
    // An unreadable file gives an empty string, not an error.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.read(256)).trimmed();
}

QString LinuxDeviceInfo::osVersion() const {
    return QSysInfo::prettyProductName();
}

}  // namespace quibbet
