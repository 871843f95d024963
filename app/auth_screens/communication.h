#pragma once

#include <QCoroTask>
#include <QWidget>

#include "core/route_arguments.h"

namespace quibbet {

// Route "communication": the browser handed back Atlassian's answer. Checks
// that it answers our own authorization, exchanges the code, fetches the
// Jira sites and moves on to the site choice; any failure returns to
// "landing" with the signed-out tray menu.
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
