#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <optional>

#include "sandbox_context.h"

namespace quibbet::sandbox {

struct GatewayCall;

// What the JQL of a search asks for, as far as the sandbox reads JQL:
//
//   query    := [clause (AND clause)*] [ORDER BY order (, order)*]
//   clause   := project = value
//             | (creator | reporter) = currentUser()
//             | created (>= | >) date
//             | statusCategory (= | !=) value   (a category's name, key or id)
//             | text ~ value                    (every word in summary, description,
//                                                 environment or a comment)
//   order    := (updated | created) (ASC | DESC)
//   value    := word | "quoted" | 'quoted'       (escapes \" \' \\ \t \n \r \uXXXX and "\ ")
//
// each field at most once, keywords in any case, a project required. Any other
// JQL is refused as Jira refuses JQL it cannot read: a 400 refusal from parse().
class JqlQuery {
public:
    static JqlQuery parse(SandboxContext& context, const GatewayCall& call, const QString& jql);

    bool matches(SandboxContext& context, const JiraIssue& issue) const;
    // Without ORDER BY, the most recently updated first.
    void sort(QList<JiraIssue>& issues) const;

    // The words of a text as the text clause compares them: runs of letters,
    // digits and marks, case-folded, in composed form.
    static QStringList words(const QString& text);

private:
    struct Order {
        QString field;  // "updated" or "created"
        bool descending = true;
    };

    std::optional<JiraProject> m_project;
    std::optional<QString> m_creatorId;
    std::optional<QString> m_reporterId;
    std::optional<QDateTime> m_createdFrom;
    bool m_createdStrictlyAfter = false;
    std::optional<QString> m_categoryKey;
    bool m_categoryExcluded = false;  // statusCategory !=
    QStringList m_words;              // none: no text clause
    QList<Order> m_order;
};

}  // namespace quibbet::sandbox
