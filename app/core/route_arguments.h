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

// Argument of the "codelogin" route: sign in to an existing account, or
// create one first. A missing or different argument means `register_`
// (`register` itself is a C++ keyword).
enum class LoginViaCodeFlowType { login, register_ };

}  // namespace quibbet

Q_DECLARE_METATYPE(quibbet::CommunicationLoaderArgs)
Q_DECLARE_METATYPE(quibbet::LoginViaCodeFlowType)
