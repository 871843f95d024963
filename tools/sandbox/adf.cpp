/*
 * Checks rich-text documents against a fixed set of ADF node and mark rules, and flattens them to
 * plain text. The check first tests the outer shell, then walks the tree through checkContent and
 * checkNode, which call each other level by level and carry the path of the current node. The
 * first broken rule throws a Problem that ends the whole walk and becomes the returned text.
 * plainText is a separate walk that checks nothing, so it also takes documents that problem would
 * refuse.
 */
#include "adf.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace quibbet::sandbox::adf {

namespace {

// Thrown from deep inside a document; caught once at the top.
struct Problem {
    QString text;
};

// Never returns, so the checks below use it as a guard and go on with the value they have just
// tested.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw Problem{where + ": " + what};
}

const QSet<QString> kInline = {"text", "hardBreak", "mention", "emoji", "inlineCard"};
// A heading, blockquote or rule inside a list item is refused because it is not in this set.
const QSet<QString> kListContent = {"paragraph", "bulletList", "orderedList", "codeBlock"};
// listItem and the inline types are left out, so none of them can stand directly under the
// document.
const QSet<QString> kTopLevel = {"paragraph", "heading",    "bulletList", "orderedList",
                                 "codeBlock", "blockquote", "rule"};

// Declared ahead because checkContent and checkNode call each other.
void checkNode(const QJsonValue& value, const QString& where, const QSet<QString>& allowed);

// "content" as a list of nodes of the allowed types; `minimum` of them at least.
void checkContent(const QJsonObject& node, const QString& where, const QSet<QString>& allowed, int minimum,
                  bool required) {
    const QJsonValue content = node.value("content");
    // Only a missing member passes here: an explicit null is not undefined and fails the list test
    // below.
    if (content.isUndefined() && !required) {
        return;
    }
    if (!content.isArray()) {
        fail(where + ".content", "must be a list of nodes");
    }
    const QJsonArray list = content.toArray();
    if (list.size() < minimum) {
        fail(where + ".content", "must hold at least " + QString::number(minimum) + " node");
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The zero-based index extends the path, so an empty second text in the first paragraph is
        // reported as "doc.content[0].content[1].text: must be a non-empty text".
        checkNode(list[i], where + ".content[" + QString::number(i) + "]", allowed);
    }
}

// Gives an empty object when attrs is absent and optional, so a later lookup in it yields
// undefined. When attrs is present it must be an object, required or not.
QJsonObject attrs(const QJsonObject& node, const QString& where, bool required) {
    const QJsonValue value = node.value("attrs");
    if (value.isUndefined() && !required) {
        return {};
    }
    if (!value.isObject()) {
        fail(where + ".attrs", "must be an object");
    }
    return value.toObject();
}

void requireText(const QJsonObject& object, const QString& member, const QString& where) {
    // Only the empty string counts as empty; a text of spaces passes.
    if (!object.value(member).isString() || object.value(member).toString().isEmpty()) {
        fail(where + "." + member, "must be a non-empty text");
    }
}

void checkMarks(const QJsonObject& node, const QString& where) {
    const QJsonValue marks = node.value("marks");
    if (marks.isUndefined()) {
        return;
    }
    if (!marks.isArray()) {
        fail(where + ".marks", "must be a list");
    }
    // Marks are compared by type alone, so two links on one text are refused even when their href
    // differs.
    QSet<QString> seen;
    const QJsonArray list = marks.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = where + ".marks[" + QString::number(i) + "]";
        const QJsonObject mark = list[i].toObject();
        const QString type = mark.value("type").toString();
        static const QSet<QString> known = {"strong",    "em",   "code",   "strike",
                                            "underline", "link", "subsup", "textColor"};
        if (!list[i].isObject() || !known.contains(type)) {
            fail(at, "is not a mark Jira knows");
        }
        if (seen.contains(type)) {
            fail(at, "repeats the mark " + type);
        }
        seen << type;
        if (type == "link") {
            requireText(attrs(mark, at, true), "href", at + ".attrs");
        } else if (type == "subsup") {
            // A missing or non-text type turns into an empty string here and fails both
            // comparisons.
            const QString kind = attrs(mark, at, true).value("type").toString();
            if (kind != "sub" && kind != "sup") {
                fail(at + ".attrs.type", "must be \"sub\" or \"sup\"");
            }
        } else if (type == "textColor") {
            requireText(attrs(mark, at, true), "color", at + ".attrs");
        }
    }
}

// The caller picks the allowed types, so the same node can pass in one place and fail in another:
// a listItem is accepted only directly below a list.
void checkNode(const QJsonValue& value, const QString& where, const QSet<QString>& allowed) {
    if (!value.isObject()) {
        fail(where, "must be an object");
    }
    const QJsonObject node = value.toObject();
    if (!node.value("type").isString()) {
        fail(where + ".type", "must be a text");
    }
    const QString type = node.value("type").toString();
    if (!allowed.contains(type)) {
        fail(where, "a \"" + type + "\" node is not allowed here");
    }
    if (type == "text") {
        requireText(node, "text", where);  // the schema gives text a minimum length of 1
        checkMarks(node, where);
    } else if (type == "hardBreak") {
        // Without attrs this lookup gives undefined, which passes; a text that is given must be
        // exactly one line feed.
        const QJsonValue text = attrs(node, where, false).value("text");
        if (!text.isUndefined() && text != QJsonValue("\n")) {
            fail(where + ".attrs.text", "must be a line feed");
        }
    } else if (type == "mention") {
        requireText(attrs(node, where, true), "id", where + ".attrs");
    } else if (type == "emoji") {
        requireText(attrs(node, where, true), "shortName", where + ".attrs");
    } else if (type == "inlineCard") {
        requireText(attrs(node, where, true), "url", where + ".attrs");
    } else if (type == "paragraph") {
        checkContent(node, where, kInline, 0, false);
    } else if (type == "heading") {
        const QJsonValue level = attrs(node, where, true).value("level");
        // toInt gives 0 for a number with a fraction, so 2.5 differs from 0 and fails; 7 is whole
        // but above the range, and the text "2" is not a number.
        if (!level.isDouble() || level.toDouble() != level.toInt() || level.toInt() < 1 ||
            level.toInt() > 6) {
            fail(where + ".attrs.level", "must be a whole number from 1 to 6");
        }
        checkContent(node, where, kInline, 0, false);
    } else if (type == "bulletList" || type == "orderedList") {
        checkContent(node, where, {"listItem"}, 1, true);
    } else if (type == "listItem") {
        checkContent(node, where, kListContent, 1, true);
    } else if (type == "codeBlock") {
        // A code block may be empty or lack content altogether, while lists, list items and
        // blockquotes need at least one child.
        checkContent(node, where, {"text"}, 0, false);
    } else if (type == "blockquote") {
        checkContent(node, where, {"paragraph", "bulletList", "orderedList", "codeBlock"}, 1, true);
    }
    // rule: nothing inside
}

}  // namespace

// Looks at the shell only and leaves content to problem. The version must be the number 1; the
// text "1" does not match.
bool isDocument(const QJsonValue& value) {
    const QJsonObject doc = value.toObject();
    return value.isObject() && doc.value("type") == QJsonValue("doc") &&
           doc.value("version") == QJsonValue(1);
}

std::optional<QString> problem(const QJsonValue& document) {
    if (!isDocument(document)) {
        return QString("doc: not a document");
    }
    try {
        // content must be present but may be an empty list, so a document without any blocks has
        // no problem.
        checkContent(document.toObject(), "doc", kTopLevel, 0, true);
    } catch (const Problem& problem) {
        return problem.text;
    }
    return std::nullopt;
}

// Each block adds a line feed after its children, so a document with one paragraph of "check" and
// "out" gives "checkout" and two line feeds, one from the paragraph and one from the document. A
// value that is not an object gives a single line feed.
QString plainText(const QJsonValue& node) {
    const QJsonObject object = node.toObject();
    const QString type = object.value("type").toString();
    if (type == "text") {
        return object.value("text").toString();
    }
    if (type == "mention") {
        // problem asks only for a mention's id, so a mention it accepts may have no text and then
        // adds nothing here.
        return object.value("attrs").toObject().value("text").toString();
    }
    if (type == "emoji") {
        const QJsonObject attrs = object.value("attrs").toObject();
        // The short name is used only when text is absent; a text that is present but empty stays
        // empty.
        return attrs.value(attrs.contains("text") ? "text" : "shortName").toString();
    }
    if (type == "inlineCard") {
        return object.value("attrs").toObject().value("url").toString();
    }
    if (type == "hardBreak") {
        return "\n";
    }
    QString text;
    for (const QJsonValue& child : object.value("content").toArray()) {
        text += plainText(child);
    }
    // Only blocks hold content: their inline nodes join as written ("check" + bold "out"),
    // the blocks stand apart.
    return text + "\n";
}

}  // namespace quibbet::sandbox::adf
