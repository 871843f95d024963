/*
 * Converts drafts and the records inside them to and from JSON, and builds the body of the create
 * request. Draft::fromJson hands each nested object to its own record's reader, and a bad member
 * anywhere throws JsonReadError, so no half-read draft is returned. Writing goes through
 * ObjectWriter, so members appear in the order of the add calls. The extra fields and the
 * environment live in IssueFields but are stored beside "fields" in the draft, so Draft's own
 * methods read and write them. A new member needs a change in both the reader and the writer of
 * its record.
 */
#include "draft.h"

#include <QDateTime>
#include <QJsonArray>

#include "core/json.h"

namespace quibbet {
namespace {

QJsonObject requireObject(const QJsonObject& o, const QString& key) {
    return json::asObject(o.value(key), key);
}

// A missing member yields an undefined value, so absent, null and wrong kind all give the same
// error; an empty list is accepted.
QJsonArray requireArray(const QJsonObject& o, const QString& key) {
    const QJsonValue value = o.value(key);
    if (!value.isArray()) {
        throw JsonReadError(QStringLiteral("member \"%1\": expected a list").arg(key));
    }
    return value.toArray();
}

// Keeps order and duplicates; one element that is not a text fails the whole list.
QStringList requireStringList(const QJsonObject& o, const QString& key) {
    QStringList list;
    for (const QJsonValue& item : requireArray(o, key)) {
        if (!item.isString()) {
            throw JsonReadError(QStringLiteral("member \"%1\": expected a list of texts").arg(key));
        }
        list.append(item.toString());
    }
    return list;
}

// The id of a {"id": ...} map: its "id" member, or else its first member.
std::optional<QString> idOf(const QJsonObject& map) {
    // Emptiness is tested before begin() is dereferenced. An "id" that is present but null gives
    // no id and does not fall back to another member. QJsonObject sorts its keys, so the first
    // member is the one with the lowest key, not the first in the text.
    const QJsonValue value = map.contains(QStringLiteral("id")) ? map.value(QStringLiteral("id"))
                             : map.isEmpty()                    ? QJsonValue()
                                                                : *map.begin();
    if (value.isNull() || value.isUndefined()) {
        return std::nullopt;
    }
    // A numeric id becomes text: 10001 gives "10001".
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// A member that is read only when present: an object, or null.
std::optional<QJsonObject> optionalObject(const QJsonObject& o, const QString& key) {
    // Absent and null are the same here, but a value of another kind is passed to asObject(),
    // which refuses it.
    if (!o.contains(key) || o.value(key).isNull()) {
        return std::nullopt;
    }
    return json::asObject(o.value(key), key);
}

// A key of the marker notes, from `min` up to `max`.
int decimalKey(const QString& key, int min, int max) {
    bool ok = false;
    // Base 10 is explicit, so "0x1" is refused. A number too big for int, such as "2147483648",
    // also fails here and not in the range check. "1" and "01" give the same key.
    const int value = key.toInt(&ok, 10);
    if (!ok) {
        throw JsonReadError(QStringLiteral("marker-note key \"%1\" is not a decimal integer").arg(key));
    }
    if (value < min || value > max) {
        throw JsonReadError(QStringLiteral("marker-note key \"%1\" is out of range").arg(key));
    }
    return value;
}

// An unset id is still written, as {"id":null}.
QByteArray idMap(const std::optional<QString>& id) {
    return json::ObjectWriter().add("id", id).toJson();
}

QByteArray textNode(const QJsonObject& node) {
    // "text" first, then "type", then anything else a richer description carries.
    json::ObjectWriter writer;
    for (const char* key : {"text", "type"}) {
        if (node.contains(QLatin1String(key))) {
            writer.add(QLatin1String(key), node.value(QLatin1String(key)));
        }
    }
    // The two members written above are skipped, or they would appear twice. The rest come out in
    // key order, since that is how QJsonObject iterates.
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (it.key() != QLatin1String("text") && it.key() != QLatin1String("type")) {
            writer.add(it.key(), it.value());
        }
    }
    return writer.toJson();
}

// Built from the inside out: nodes, then paragraphs, then the whole description. Finished pieces
// are embedded with addRaw(), because passing them through QJsonObject would sort their members
// and lose the order chosen in textNode().
QByteArray descriptionJson(const IssueDescription& description) {
    QList<QByteArray> paragraphs;
    for (const IssueDescriptionContent& paragraph : description.content) {
        QList<QByteArray> nodes;
        for (const QJsonObject& node : paragraph.content) {
            nodes.append(textNode(node));
        }
        paragraphs.append(json::ObjectWriter()
                              .add("type", paragraph.type)
                              .addRaw("content", json::arrayOfRaw(nodes))
                              .toJson());
    }
    return json::ObjectWriter()
        .add("type", description.type)
        .add("version", QJsonValue(description.version))
        .addRaw("content", json::arrayOfRaw(paragraphs))
        .toJson();
}

IssueDescription readDescription(const QJsonObject& o) {
    IssueDescription description;
    description.type = json::requireString(o, "type");
    // A version with a fraction, such as 1.5, is refused and not cut off.
    description.version = json::requireWhole<int>(o, "version");
    const QJsonArray paragraphs = requireArray(o, "content");
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const QJsonObject p = json::asObject(paragraphs.at(i), QStringLiteral("content[%1]").arg(i));
        IssueDescriptionContent paragraph;
        paragraph.type = json::requireString(p, "type");
        const QJsonArray nodes = requireArray(p, "content");
        for (qsizetype j = 0; j < nodes.size(); ++j) {
            // The node is kept whole, with members this code does not know, so that textNode() can
            // write them back.
            paragraph.content.append(json::asObject(nodes.at(j), QStringLiteral("content[%1]").arg(j)));
        }
        description.content.append(paragraph);
    }
    return description;
}

QByteArray stringArray(const QStringList& list) {
    QList<QByteArray> items;
    for (const QString& item : list) {
        items.append(json::encodeValue(item));
    }
    return json::arrayOfRaw(items);
}

}  // namespace

IssueDescriptionContent IssueDescriptionContent::fromText(const QString& text) {
    return {QStringLiteral("paragraph"), {QJsonObject{{"text", text}, {"type", "text"}}}};
}

// Looks at the first node alone: for nodes "Hello " and "world" it returns "Hello ". A paragraph
// without nodes, or a first node without a "text" member, gives an empty text.
QString IssueDescriptionContent::text() const {
    return content.isEmpty() ? QString() : content.first().value(QStringLiteral("text")).toString();
}

IssueFields IssueFields::fromJson(const QJsonObject& o) {
    IssueFields fields;
    // The project and issue type objects must be present, but one without a usable id is accepted
    // and read as an empty id.
    fields.projectId = idOf(requireObject(o, "project")).value_or(QString());
    fields.summary = json::requireString(o, "summary");
    fields.issueTypeId = idOf(requireObject(o, "issuetype")).value_or(QString());
    fields.description = readDescription(requireObject(o, "description"));
    fields.labels = requireStringList(o, "labels");
    // An absent or null priority leaves the id unset, and so does {"id":null}; toJson() then omits
    // the member. The assignee below works the same way.
    if (const auto priority = optionalObject(o, "priority")) {
        fields.priorityId = idOf(*priority);
    }
    if (const auto assignee = optionalObject(o, "assignee")) {
        fields.assigneeId = idOf(*assignee);
    }
    return fields;
}

// Leaves out the extra fields and the environment: requestJson() appends the extras for the
// request, and Draft::toJson() stores both beside this object.
QByteArray IssueFields::toJson() const {
    json::ObjectWriter writer;
    writer.addRaw("project", idMap(projectId))
        .add("summary", summary)
        .addRaw("issuetype", idMap(issueTypeId))
        .addRaw("description", descriptionJson(description))
        .addRaw("labels", stringArray(labels));
    if (priorityId) {
        writer.addRaw("priority", idMap(*priorityId));
    }
    if (assigneeId) {
        writer.addRaw("assignee", idMap(*assigneeId));
    }
    return writer.toJson();
}

namespace {

// A person as the create request names one: by account id alone (drafts keep
// the name beside it, for the form).
QJsonValue requestValue(const QJsonValue& value) {
    // {"accountId":"a1","name":"B"} becomes {"accountId":"a1"}. An object without an account id is
    // returned as it is, and its members are not searched for people.
    if (value.isObject() && value.toObject().contains(QStringLiteral("accountId"))) {
        return QJsonObject{{"accountId", value.toObject().value(QStringLiteral("accountId"))}};
    }
    // Lists are converted element by element, so a field holding several people is reduced in the
    // same way.
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonValue& item : value.toArray()) {
            items.append(requestValue(item));
        }
        return items;
    }
    return value;
}

}  // namespace

// Works on the text of toJson() so that its member order survives. With {"labels":[]} as a
// shortened example and an extra "x" of 5, the closing brace is cut off, ,"x":5 is added and the
// brace is put back. The leading comma is right because toJson() always writes members before it.
QByteArray IssueFields::requestJson() const {
    QByteArray fields = toJson();
    if (extra.isEmpty()) {
        return fields;
    }
    // The form's own members first, in their order, then the screen's others.
    fields.chop(1);
    for (auto field = extra.begin(); field != extra.end(); ++field) {
        // Fields without a value are left out of the request, not sent as null.
        if (!field.value().isUndefined() && !field.value().isNull()) {
            fields +=
                ',' + json::encodeValue(field.key()) + ':' + json::encodeValue(requestValue(field.value()));
        }
    }
    return fields + '}';
}

QByteArray Issue::toJson() const {
    return json::ObjectWriter().addRaw("fields", issueFields.requestJson()).toJson();
}

Sprint Sprint::fromJson(const QJsonObject& o) {
    // The values are matched by position, and three of them are texts, so a swapped order would
    // still compile and mix them up.
    return {json::requireWhole<qint64>(o, "id"), json::requireString(o, "self"),
            json::requireString(o, "state"), json::requireString(o, "name")};
}

QByteArray Sprint::toJson() const {
    return json::ObjectWriter()
        .add("id", QJsonValue(id))
        .add("self", self)
        .add("state", state)
        .add("name", name)
        .toJson();
}

Publication Publication::fromJson(const QJsonObject& o) {
    Publication publication;
    publication.siteId = json::requireString(o, "siteId");
    publication.issueId = json::optionalString(o, "issueId");
    publication.issueKey = json::optionalString(o, "issueKey");
    publication.uploaded = requireStringList(o, "uploaded");
    publication.missing = requireStringList(o, "missing");
    // Read leniently, unlike the members above: missing or not a boolean means false.
    publication.sprintMoved = o.value(QStringLiteral("sprintMoved")).toBool();
    publication.error = json::optionalString(o, "error");
    // Both are absent from drafts written before they existed.
    publication.reportId = json::optionalString(o, "reportId");
    publication.createSentAt = json::optionalString(o, "createSentAt");
    if (const auto errors = optionalObject(o, "fieldErrors")) {
        // The object is stored as it came, so each value is checked now to be a text; one that is
        // not fails the whole read.
        for (auto error = errors->begin(); error != errors->end(); ++error) {
            if (!error.value().isString()) {
                throw JsonReadError(QStringLiteral("field error \"%1\": expected a text").arg(error.key()));
            }
        }
        publication.fieldErrors = *errors;
    }
    publication.commentId = json::optionalString(o, "commentId");
    publication.commentSentAt = json::optionalString(o, "commentSentAt");
    // The times stay stored as text; parsing them here only makes sure that they can be parsed
    // later. An unset one passes.
    for (const auto& [member, value] : {std::pair{"createSentAt", publication.createSentAt},
                                        std::pair{"commentSentAt", publication.commentSentAt}}) {
        if (value && !QDateTime::fromString(*value, Qt::ISODateWithMs).isValid()) {
            throw JsonReadError(QStringLiteral("member \"%1\": expected an ISO 8601 date and time")
                                    .arg(QLatin1String(member)));
        }
    }
    return publication;
}

QByteArray Publication::toJson() const {
    json::ObjectWriter writer;
    // An unset issueId, issueKey or error is written as null, while the optional members further
    // down are left out.
    writer.add("siteId", siteId)
        .add("issueId", issueId)
        .add("issueKey", issueKey)
        .addRaw("uploaded", stringArray(uploaded))
        .addRaw("missing", stringArray(missing))
        .add("sprintMoved", QJsonValue(sprintMoved))
        .add("error", error);
    // Left out when unknown, so a draft written before them reads back the same.
    if (reportId) {
        writer.add("reportId", *reportId);
    }
    if (createSentAt) {
        writer.add("createSentAt", *createSentAt);
    }
    if (!fieldErrors.isEmpty()) {
        writer.addRaw("fieldErrors", json::encodeValue(fieldErrors));
    }
    if (commentId) {
        writer.add("commentId", *commentId);
    }
    if (commentSentAt) {
        writer.add("commentSentAt", *commentSentAt);
    }
    return writer.toJson();
}

QByteArray IssueDescription::toJson() const {
    return descriptionJson(*this);
}

IssueTarget IssueTarget::fromJson(const QJsonObject& o) {
    return {json::requireString(o, "id"), json::requireString(o, "key"),
            json::optionalString(o, "summary").value_or(QString())};
}

QByteArray IssueTarget::toJson() const {
    return json::ObjectWriter().add("id", id).add("key", key).add("summary", summary).toJson();
}

Draft Draft::fromJson(const QJsonObject& o) {
    Draft draft;
    // Text is accepted as well as a boolean, in upper or lower case: "True" gives true, while
    // "yes" gives false.
    const QJsonValue publishable = o.value(QStringLiteral("publishable"));
    if (publishable.isBool()) {
        draft.publishable = publishable.toBool();
    } else if (publishable.isString()) {
        draft.publishable = publishable.toString().toLower() == QLatin1String("true");
    }  // numbers, null, missing: false
    draft.issueFields = IssueFields::fromJson(requireObject(o, "fields"));
    draft.attachments = requireStringList(o, "attachments");
    if (const auto entries = optionalObject(o, "oneTwoThreeEntries")) {
        MarkerNotes notes;
        // The upper limit for positions is one below the largest int, so that adding one in
        // annotationNotesText() cannot overflow: 2147483646 becomes 2147483647.
        for (auto outer = entries->begin(); outer != entries->end(); ++outer) {
            // Positions in the attachment list; the notes show each one plus one.
            const int position = decimalKey(outer.key(), 0, std::numeric_limits<int>::max() - 1);
            const QJsonObject markers = json::asObject(outer.value(), outer.key());
            // Indexing creates the entry even when it holds no markers, so such an attachment is
            // kept. Keys that parse to the same number, such as "1" and "01", share one entry, and
            // for markers the later one replaces the earlier.
            QMap<int, QString>& byMarker = notes[position];
            for (auto inner = markers.begin(); inner != markers.end(); ++inner) {
                if (!inner.value().isString()) {
                    throw JsonReadError(
                        QStringLiteral("marker note \"%1\": expected a text").arg(inner.key()));
                }
                byMarker.insert(decimalKey(inner.key(), 0, std::numeric_limits<int>::max()),
                                inner.value().toString());
            }
        }
        // An empty object gives notes that are set but empty, which is distinct from null or
        // absent; toJson() keeps the difference by writing {} or null.
        draft.oneTwoThreeEntries = notes;
    }
    if (const auto sprint = optionalObject(o, "sprint")) {
        draft.sprint = Sprint::fromJson(*sprint);
    }
    if (const auto publishing = optionalObject(o, "publishing")) {
        draft.publishing = Publication::fromJson(*publishing);
    }
    // Absent from drafts of projects without such fields and of older programs.
    if (const auto extra = optionalObject(o, "extraFields")) {
        draft.issueFields.extra = *extra;
    }
    if (const auto target = optionalObject(o, "addTo")) {
        draft.addTo = IssueTarget::fromJson(*target);
    }
    // Absent from drafts whose environment was removed and from older programs'.
    draft.issueFields.environment = json::optionalString(o, "environment");
    return draft;
}

QByteArray Draft::toJson() const {
    json::ObjectWriter writer;
    writer.add("publishable", QJsonValue(publishable))
        .addRaw("fields", issueFields.toJson())
        .addRaw("attachments", stringArray(attachments));
    if (oneTwoThreeEntries) {
        json::ObjectWriter outer;
        // The numeric keys become decimal text, the form decimalKey() reads back. Positions are
        // stored counting from zero, without the one added for display.
        for (auto position = oneTwoThreeEntries->begin(); position != oneTwoThreeEntries->end(); ++position) {
            json::ObjectWriter inner;
            for (auto marker = position->begin(); marker != position->end(); ++marker) {
                inner.add(QString::number(marker.key()), marker.value());
            }
            outer.addRaw(QString::number(position.key()), inner.toJson());
        }
        writer.addRaw("oneTwoThreeEntries", outer.toJson());
    } else {
        // Written as null when unset, whereas the optional members below are omitted.
        writer.addRaw("oneTwoThreeEntries", "null");
    }
    if (sprint) {
        writer.addRaw("sprint", sprint->toJson());
    }
    if (publishing) {
        writer.addRaw("publishing", publishing->toJson());
    }
    if (!issueFields.extra.isEmpty()) {
        writer.addRaw("extraFields", json::encodeValue(issueFields.extra));
    }
    if (addTo) {
        writer.addRaw("addTo", addTo->toJson());
    }
    // Tests whether it is set, not whether it has text, so an empty environment is still written
    // and stays distinct from a removed one.
    if (issueFields.environment) {
        writer.add("environment", *issueFields.environment);
    }
    return writer.toJson();
}

// Gives each attachment a heading and each marker an indented line below it. Notes {0: {1:
// "Title"}, 1: {2: "Crash"}} give the lines "Attachment 1", " 1.Title", "Attachment 2" and "
// 2.Crash". Positions are shown plus one, marker numbers as stored. Unset notes give an empty
// text.
QString annotationNotesText(const std::optional<MarkerNotes>& notes) {
    QString text;
    if (!notes) {
        return text;
    }
    for (auto position = notes->begin(); position != notes->end(); ++position) {
        if (position.key() != 0) {
            text += QLatin1Char('\n');
        }
        text += QStringLiteral("Attachment ") + QString::number(position.key() + 1);
        for (auto marker = position->begin(); marker != position->end(); ++marker) {
            text += QStringLiteral("\n ") + QString::number(marker.key()) + QLatin1Char('.') + marker.value();
        }
    }
    return text;
}

}  // namespace quibbet
