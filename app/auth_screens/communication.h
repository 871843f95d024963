#pragma once

#include <QCoroTask>
#include <QWidget>

#include "core/route_arguments.h"

namespace quibbet {

// Route "communication": the browser handed back Atlassian's answer. Shows
// that the sign-in runs while AuthManager checks the answer, exchanges the
// code and fetches the Jira sites, then moves on to the site choice; any
// failure is logged and returns to "landing" with the signed-out tray menu.
class Communication : public QWidget {
    Q_OBJECT
public:
    explicit Communication(CommunicationLoaderArgs args, QWidget* parent = nullptr);

    static CommunicationLoaderArgs argsFrom(const QVariant& argument);

private:
    QCoro::Task<void> exchange();

    const CommunicationLoaderArgs m_args;
};

}  // namespace quibbet
