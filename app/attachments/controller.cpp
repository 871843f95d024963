/*
 * Keeps one current report for the process and forwards its signals; letting go swaps in an empty
 * report and moves the forwarding over to it.
 */
#include "controller.h"

namespace quibbet {

Controller::Controller() : m_report(std::make_shared<Report>()) {
    relay();
}

Controller& Controller::instance() {
    static Controller* controller = new Controller();  // lives as long as the process
    return *controller;
}

void Controller::letGo() {
    // Others may still hold the old report; without this its signals would go on arriving as if
    // from the new one.
    for (const QMetaObject::Connection& connection : m_relays) {
        disconnect(connection);
    }
    m_relays.clear();
    m_report = std::make_shared<Report>();
    relay();
    // Sent last, so receivers already find the new report.
    Q_EMIT reportReplaced();
}

void Controller::letGo(const Report& report) {
    // Compares identity, not content.
    if (m_report.get() == &report) {
        letGo();
    }
}

void Controller::relay() {
    Report* report = m_report.get();
    m_relays = {
        connect(report, &Report::changes, this, &Controller::changes),
        connect(report, &Report::notesChanged, this, &Controller::notesChanged),
        connect(report, &Report::thumbnailChanged, this, &Controller::thumbnailChanged),
        connect(report, &Report::editingDone, this, &Controller::editingDone),
    };
}

}  // namespace quibbet
