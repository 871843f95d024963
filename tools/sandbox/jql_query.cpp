/*
 * Reads a small part of JQL and applies it to stored issues. tokenize() splits the text,
 * JqlQuery::parse() walks the tokens once from left to right and fills one member per clause, and
 * matches() and sort() then use those members without looking at the text again. Anything outside
 * the supported clauses is refused with a 400 instead of being ignored, so a query never quietly
 * matches more than it says. A parsed query always has a project, which matches() relies on.
 * words() cuts both the searched text and the issue's text, so the two sides compare alike.
 */
#include "jql_query.h"

#include <QSet>
#include <QTimeZone>
#include <algorithm>

#include "adf.h"
#include "jira_common.h"

namespace quibbet::sandbox {

namespace {

// Never returns, which lets functions with a result, such as unescape(), end in a call to it.
[[noreturn]] void badJql(const QString& message) {
    refuse(400, "Error in the JQL Query: " + message);
}

// Word is unquoted and Text is quoted, with its quotes removed and escapes resolved. The
// difference matters later: a quoted "AND" can be a value but never a keyword or a field name.
struct Token {
    enum Kind { Word, Text, Operator, Punctuation } kind;
    QString text;
};

// The character a backslash escape inside a quoted JQL string stands for; `at`
// is on the backslash and ends on the escape's last character.
QChar unescape(const QString& jql, qsizetype& at) {
    // A backslash at the very end gives a null character, which matches no escape and ends in the
    // error below.
    const QChar c = at + 1 < jql.size() ? jql.at(at + 1) : QChar();
    static const QHash<QChar, QChar> simple{{'"', '"'},  {'\'', '\''}, {'\\', '\\'}, {' ', ' '},
                                            {'t', '\t'}, {'n', '\n'},  {'r', '\r'}};
    if (simple.contains(c)) {
        at += 1;
        return simple.value(c);
    }
    bool ok = false;
    const ushort code = c == 'u' ? jql.mid(at + 2, 4).toUShort(&ok, 16) : 0;
    if (ok && jql.mid(at + 2, 4).size() == 4) {
        at += 5;
        return QChar(code);
    }
    badJql(
        "'\\" + QString(c) +
        "' is an illegal JQL escape sequence. The valid escape sequences are \\', \\\", \\t, \\n, \\r, \\\\, "
        "'\\ ' and \\uXXXX. (line 1, character " +
        QString::number(at + 1) + ")");
}

// Splits created >= "2024-01-31" into the Word created, the Operator >= and the Text 2024-01-31.
// Each branch either moves i forward or refuses, so the loop ends.
QList<Token> tokenize(const QString& jql) {
    QList<Token> tokens;
    qsizetype i = 0;
    auto isWordCharacter = [](QChar c) {
        // Dashes, slashes, colons and dots belong to words so that a date such as 2024/01/31 needs
        // no quotes. A date with a time does need them, because the space would split it.
        return c.isLetterOrNumber() || c == '_' || c == '-' || c == '/' || c == ':' || c == '.';
    };
    while (i < jql.size()) {
        const QChar c = jql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == '"' || c == '\'') {
            QString text;
            qsizetype j = i + 1;
            // unescape() moves j itself, so an escaped quote is taken as text and does not close
            // the string. Only the kind of quote that opened the string closes it; the other kind
            // is an ordinary character.
            for (; j < jql.size() && jql.at(j) != c; ++j) {
                text += jql.at(j) == '\\' ? unescape(jql, j) : jql.at(j);
            }
            if (j >= jql.size()) {
                badJql("The quoted string starting at character " + QString::number(i + 1) +
                       " is not closed.");
            }
            tokens.append({Token::Text, text});
            i = j + 1;
        } else if (QStringLiteral("=!<>~").contains(c)) {
            QString op(c);
            // Takes two-character operators such as >= and != whole. Pairs that mean nothing here,
            // such as ==, also become one token and are refused by parse().
            if (i + 1 < jql.size() && (jql.at(i + 1) == '=' || jql.at(i + 1) == '~')) {
                op += jql.at(i + 1);
            }
            tokens.append({Token::Operator, op});
            i += op.size();
        } else if (c == '(' || c == ')' || c == ',') {
            tokens.append({Token::Punctuation, QString(c)});
            ++i;
        } else if (isWordCharacter(c)) {
            qsizetype j = i;
            while (j < jql.size() && isWordCharacter(jql.at(j))) {
                ++j;
            }
            tokens.append({Token::Word, jql.mid(i, j - i)});
            i = j;
        } else {
            badJql(
                QString("The character '%1' is a reserved JQL character. You must enclose it in a string or "
                        "use the escape '\\u%2' instead.")
                    .arg(c)
                    .arg(c.unicode(), 4, 16, QChar('0')));
        }
    }
    return tokens;
}

// Quoted text is never a keyword, whatever it says.
bool isKeyword(const Token& token, const char* keyword) {
    return token.kind == Token::Word && token.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// A JQL date in the searching user's own time zone, as Jira reads it.
QDateTime jqlDate(const QString& text, const AtlassianUser& account) {
    const QTimeZone zone = account.timeZone ? QTimeZone(account.timeZone->toUtf8()) : QTimeZone::utc();
    // The text has to fit a format as a whole, so the order of the formats does not matter. A date
    // without a time means midnight.
    for (const char* format : {"yyyy-MM-dd HH:mm", "yyyy/MM/dd HH:mm", "yyyy-MM-dd", "yyyy/MM/dd"}) {
        QDateTime time = QDateTime::fromString(text, QString::fromLatin1(format));
        if (time.isValid()) {
            // Keeps the clock time and changes only the zone it is read in: "2024-03-05 09:00" for
            // a user in Asia/Tokyo is midnight UTC. A missing or unknown zone falls back to UTC.
            time.setTimeZone(zone.isValid() ? zone : QTimeZone::utc());
            return time;
        }
    }
    refuse(400,
           "Date value '" + text +
               "' for field 'created' is invalid. Valid formats include: 'yyyy/MM/dd HH:mm', "
               "'yyyy-MM-dd HH:mm', 'yyyy/MM/dd', 'yyyy-MM-dd', or a period format e.g. '-5d', '4w 2d'.");
}

// A status category by its name ("To Do"), key ("new") or id ("2"), in any case.
QString categoryKey(const QString& value) {
    // Several statuses may share a category; the first hit is enough, as only the category's key
    // is returned. Name, key and id thus all lead to the one form that matches() compares.
    for (const JiraStatus& status : AtlassianStore::statuses()) {
        if (value.compare(status.categoryName, Qt::CaseInsensitive) == 0 ||
            value.compare(status.categoryKey, Qt::CaseInsensitive) == 0 ||
            value == QString::number(status.categoryId)) {
            return status.categoryKey;
        }
    }
    refuse(400, "The value '" + value + "' does not exist for the field 'statusCategory'.");
}

// The environment may be stored as a plain string or as a rich text document, and both have to be
// searchable.
QString environmentText(const QJsonValue& environment) {
    return environment.isString() ? environment.toString() : adf::plainText(environment);
}

}  // namespace

// Reads the clauses first, then an optional ORDER BY, and checks last that a project was named.
// Tokens are consumed through next(), so the order of the calls is the grammar.
JqlQuery JqlQuery::parse(SandboxContext& context, const GatewayCall& call, const QString& jql) {
    const QList<Token> tokens = tokenize(jql);
    JqlQuery query;
    qsizetype at = 0;
    // Consumes one token, or refuses when none is left. The reference stays valid because tokens
    // is const and lives until parse() returns.
    auto next = [&](const char* expected) -> const Token& {
        if (at >= tokens.size()) {
            badJql(QString("Expecting %1 but reached the end of the query.").arg(expected));
        }
        return tokens.at(at++);
    };
    auto value = [&](const char* expected) -> QString {
        const Token& token = next(expected);
        if (token.kind != Token::Word && token.kind != Token::Text) {
            badJql(QString("Expecting %1 but got '%2'.").arg(expected, token.text));
        }
        return token.text;
    };
    // Only looks ahead and consumes nothing. Both words are required, so a lone "order" is treated
    // like any other field name.
    auto atOrderBy = [&] {
        return at + 1 < tokens.size() && isKeyword(tokens.at(at), "order") &&
               isKeyword(tokens.at(at + 1), "by");
    };
    QSet<QString> seen;
    while (at < tokens.size() && !atOrderBy()) {
        const Token& field = next("a field name");
        // Lower case makes "Project" and "project" the same field, so a second clause on it is
        // caught by seen instead of overwriting the first.
        const QString name = field.text.toLower();
        if (field.kind != Token::Word || seen.contains(name)) {
            badJql(
                "The sandbox reads each of project, creator, reporter, created, statusCategory and text "
                "once, "
                "joined by AND; not '" +
                field.text + "'.");
        }
        seen << name;
        const Token& op = next("an operator");
        if (name == "project" && op.text == "=") {
            const QString project = value("a project");
            query.m_project = context.atlassian.project(call.site.id, project);
            if (!query.m_project) {
                refuse(400, "The value '" + project + "' does not exist for the field 'project'.");
            }
        } else if ((name == "creator" || name == "reporter") && op.text == "=") {
            // The three next() calls rely on || going from left to right: name, opening and
            // closing parenthesis are separate tokens and must be consumed in that order.
            if (!isKeyword(next("currentUser()"), "currentUser") || next("(").text != "(" ||
                next(")").text != ")") {
                badJql("The sandbox compares " + name + " with currentUser() only.");
            }
            (name == "creator" ? query.m_creatorId : query.m_reporterId) = call.account.accountId;
        } else if (name == "created" && (op.text == ">=" || op.text == ">")) {
            query.m_createdFrom = jqlDate(value("a date"), call.account);
            // With > an issue created at exactly the given time is left out; with >= it is kept.
            query.m_createdStrictlyAfter = op.text == ">";
        } else if (name == "statuscategory" && (op.text == "=" || op.text == "!=")) {
            query.m_categoryKey = categoryKey(value("a status category"));
            query.m_categoryExcluded = op.text == "!=";
        } else if (name == "text" && op.text == "~") {
            query.m_words = words(value("a text"));
            // A text made only of punctuation, such as "--", has no words. It has to be refused,
            // because matches() takes an empty word list to mean that there is no text clause.
            if (query.m_words.isEmpty()) {
                badJql("The field 'text' does not support searching for an empty string.");
            }
        } else {
            badJql(
                "The sandbox reads 'project =', 'creator = currentUser()', 'reporter = currentUser()', "
                "'created >=' or 'created >', 'statusCategory =' or '!=' and 'text ~' only; not '" +
                field.text + " " + op.text + "'.");
        }
        // The end and ORDER BY are tested before asking for AND, since a last clause is followed
        // by neither an AND nor another clause.
        if (at == tokens.size() || atOrderBy()) {
            break;
        }
        if (!isKeyword(next("AND"), "AND")) {
            badJql("The sandbox joins clauses with AND only; not '" + tokens.at(at - 1).text + "'.");
        }
    }
    if (atOrderBy()) {
        at += 2;
        while (true) {
            const QString field = value("a field to order by").toLower();
            // The direction is required: "ORDER BY updated" alone runs out of tokens and is
            // refused.
            const Token& direction = next("ASC or DESC");
            if ((field != "updated" && field != "created") ||
                (!isKeyword(direction, "asc") && !isKeyword(direction, "desc"))) {
                badJql("The sandbox orders by updated or created, each with ASC or DESC, only.");
            }
            // Keys are kept in the order written, the first being the most significant in sort().
            query.m_order.append({field, isKeyword(direction, "desc")});
            if (at == tokens.size()) {
                break;
            }
            const Token& comma = next(",");
            if (comma.kind != Token::Punctuation || comma.text != ",") {
                badJql("Expecting ',' or the end of the query but got '" + comma.text + "'.");
            }
        }
    }
    // matches() dereferences m_project without a test, so no query may leave here without one.
    if (!query.m_project) {
        refuse(400,
               "Unbounded JQL queries are not allowed here. Please add a search restriction to your query.");
    }
    return query;
}

bool JqlQuery::matches(SandboxContext& context, const JiraIssue& issue) const {
    // Issues made before the sandbox kept their creator and date match no such clause.
    const QString reporter = issue.fields.value("reporter").toObject().value("id").toString();
    // Without a created clause this is false, and an issue with no valid date can still match.
    const bool tooEarly = m_createdFrom && (!issue.created.isValid() || issue.created < *m_createdFrom ||
                                            (m_createdStrictlyAfter && issue.created == *m_createdFrom));
    // An issue without a stored reporter counts its creator as the reporter.
    if (issue.siteId != m_project->siteId || issue.projectId != m_project->id ||
        (m_creatorId && issue.creatorId != *m_creatorId) ||
        (m_reporterId && (reporter.isEmpty() ? issue.creatorId : reporter) != *m_reporterId) || tooEarly) {
        return false;
    }
    // Rejects when "is in the category" equals "is excluded". For statusCategory != Done, a done
    // issue gives true == true and is dropped; for statusCategory = Done, an open one gives false
    // == false and is dropped too.
    if (m_categoryKey &&
        (AtlassianStore::status(issue.statusId).categoryKey == *m_categoryKey) == m_categoryExcluded) {
        return false;
    }
    if (m_words.isEmpty()) {
        return true;
    }
    // The line breaks keep the last word of one part from merging with the first of the next. The
    // text is gathered only now, after the cheaper tests have passed.
    QString text = issue.fields.value("summary").toString() + '\n' +
                   adf::plainText(issue.fields.value("description")) + '\n' +
                   environmentText(issue.fields.value("environment"));
    for (const JiraComment& comment : context.atlassian.comments(issue.id)) {
        text += '\n' + adf::plainText(comment.body);
    }
    const QStringList found = words(text);
    const QSet<QString> present(found.cbegin(), found.cend());
    // Every searched word has to occur as a whole word, in any order and any part: "login fails"
    // finds "Fails at login", but "log" does not find "login".
    return std::all_of(m_words.cbegin(), m_words.cend(),
                       [&](const QString& word) { return present.contains(word); });
}

void JqlQuery::sort(QList<JiraIssue>& issues) const {
    // Without an ORDER BY, the most recently updated issues come first.
    const QList<Order> order = m_order.isEmpty() ? QList<Order>{{"updated", true}} : m_order;
    std::stable_sort(issues.begin(), issues.end(), [&](const JiraIssue& a, const JiraIssue& b) {
        for (const Order& key : order) {
            // Any field other than "updated" is read as created, which holds because parse() lets
            // only these two through.
            const QDateTime x = key.field == "updated" ? a.updated : a.created;
            const QDateTime y = key.field == "updated" ? b.updated : b.created;
            if (x != y) {
                return key.descending ? x > y : x < y;
            }
        }
        // Equal times: the later made first when the first key is descending.
        const bool later = a.id.toLongLong() > b.id.toLongLong();
        // Ids are compared as numbers, since as text "999" would come after "1000". With distinct
        // ids no two issues tie, so repeated searches over unchanged issues give the same order
        // and page offsets stay meaningful.
        return order.first().descending ? later : a.id.toLongLong() < b.id.toLongLong();
    });
}

// Cuts a text into case-folded runs of letters and digits: "Fix log-in (v2)" gives fix, log, in
// and v2. Duplicates are kept.
QStringList JqlQuery::words(const QString& text) {
    QStringList list;
    QList<char32_t> word;  // code points, so that letters beyond the BMP count too
    auto endWord = [&] {
        if (!word.isEmpty()) {
            list << QString::fromUcs4(word.constData(), word.size()).toCaseFolded();
            word.clear();
        }
    };
    // Composing first makes an accented letter equal whether it was typed as one character or as a
    // letter followed by a combining accent.
    for (const uint point : text.normalized(QString::NormalizationForm_C).toUcs4()) {
        const char32_t c = point;
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                          category == QChar::Mark_Enclosing;
        // A combining mark continues a word but cannot start one; without this, a mark left over
        // after composing would split its word in two.
        if (QChar::isLetterOrNumber(c) || (mark && !word.isEmpty())) {
            word << c;
        } else {
            endWord();
        }
    }
    // A word that runs to the end of the text has no separator after it and would otherwise be
    // lost.
    endWord();
    return list;
}

}  // namespace quibbet::sandbox
