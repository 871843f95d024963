#pragma once

#include <QMetaType>
#include <QString>

namespace quibbet {

// Argument of the "communication" route: the Jira authorization progress
// screen shows title and message while it exchanges code and state.
struct CommunicationLoaderArgs {
    QString title;
    QString message;
    QString code;
    QString state;
};

}  // namespace quibbet

Q_DECLARE_METATYPE(quibbet::CommunicationLoaderArgs)
