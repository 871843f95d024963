#pragma once

#include <QJsonValue>
#include <optional>

namespace quibbet::sandbox::adf {

// {"type": "doc", "version": 1, ...}: what Jira asks of a rich-text field's value.
bool isDocument(const QJsonValue& value);

// What is wrong inside a document, as "where: what", or nothing when Jira
// takes it: the nodes and marks of the ADF schema a plain description uses,
// with the schema's rules (a text node's text is never empty, lists hold
// list items, ...).
std::optional<QString> problem(const QJsonValue& document);

// What a reader sees of a document (or any node): its texts, a mention's name,
// an emoji, a link card's address; blocks and hard breaks apart by a line feed, so no
// two words of them run together.
QString plainText(const QJsonValue& node);

}  // namespace quibbet::sandbox::adf
