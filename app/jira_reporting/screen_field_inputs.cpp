/*
 * Builds a form control for each field of a Jira create screen and turns what the user enters into
 * a JSON value tagged with the field's key. ScreenFieldsPanel asks ScreenFieldInput::create for an
 * input per field; the field's kind picks the subclass, the base class lays out title, body and
 * error line, and the subclass fills the body. A stored value goes in once, through the
 * constructor, and changes come out through the report callback, where null means the field is
 * empty. Errors travel the other way: the panel hands each input the message under its key, and
 * reveal() unfolds the optional fields if needed and focuses the one asked for.
 */
#include "screen_field_inputs.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleValidator>
#include <QEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/logging.h"
#include "jira/jira_services.h"
#include "jira_functions.h"
#include "ui/flow_layout.h"
#include "ui/fonts.h"
#include "ui/form_controls.h"
#include "ui/image_loader.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

// Visible height of a paragraphs field, in lines of its own font.
constexpr int kParagraphLines = 4;
// How long typing must rest before a people search starts. Each keystroke restarts the wait, so
// three letters typed 100 ms apart cause one search, not three.
constexpr std::chrono::milliseconds kUserSearchPause{300};
// It doubles as the edits' minimum, because Qt shows the special value text exactly when the value
// equals the minimum. A value on this day is therefore reported as empty.
const QDate kNoDate(1900, 1, 1);  // the date edits' "No date"

// Anything but an object with a string "id" gives an empty string, so a null or missing value
// simply selects nothing in the option controls.
QString idOf(const QJsonValue& value) {
    return value.toObject().value(QStringLiteral("id")).toString();
}

// A field's text control, named after the field for assistive technology.
template <typename Edit>
Edit* namedEdit(Edit* edit, const CreateScreenField& field, const QString& type) {
    edit->setAccessibleName(field.name);
    edit->setFont(ui::Fonts::font(14));
    // The class name serves as the selector, which keeps the style on the control itself; a rule
    // without one would also reach its child widgets, such as a calendar popup.
    edit->setStyleSheet(QStringLiteral("%1 { %2 }").arg(type, ui::fieldStyle()));
    ui::setHintColor(edit);
    return edit;
}

// One line of text for the Text, Number and Url kinds. It listens to textEdited, which Qt emits
// for the user's edits but not for setText, so showing the stored value reports nothing.
class LineInput : public ScreenFieldInput {
public:
    LineInput(const CreateScreenField& field, const QJsonValue& value, Report sink, QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent) {
        m_edit = namedEdit(new QLineEdit(this), field, QStringLiteral("QLineEdit"));
        if (field.kind == FieldKind::Number) {
            auto* validator = new QDoubleValidator(m_edit);
            // The validator, the number shown and the parsing below all use the C locale, so "1.5"
            // means the same on a system that writes "1,5". Changing one of them alone would let
            // the field accept text it then can't read.
            validator->setLocale(QLocale::c());
            validator->setNotation(QDoubleValidator::StandardNotation);
            m_edit->setValidator(validator);
            // Fifteen significant digits show 0.1 as "0.1" rather than with the noise of its
            // binary form. A value that isn't a number leaves the field empty.
            m_edit->setText(value.isDouble() ? QString::number(value.toDouble(), 'g', 15) : QString());
        } else {
            m_edit->setText(value.toString());
        }
        if (field.kind == FieldKind::Url) {
            m_edit->setPlaceholderText(QStringLiteral("https://"));
        }
        body()->addWidget(m_edit);
        connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (text.trimmed().isEmpty()) {
                // Text of nothing but spaces counts as empty for all three kinds and is reported
                // as null.
                report({});
            } else if (this->field().kind == FieldKind::Number) {
                // Half-typed input such as a lone "-" passes the validator as intermediate but
                // doesn't parse; it is reported as null until it becomes a number.
                bool ok = false;
                const double number = QLocale::c().toDouble(text.trimmed(), &ok);
                report(ok ? QJsonValue(number) : QJsonValue());
            } else {
                // A URL loses the spaces around it, while plain text is reported exactly as typed.
                // The field is reached through this-> because the constructor's parameter of the
                // same name isn't captured.
                report(this->field().kind == FieldKind::Url ? text.trimmed() : text);
            }
        });
    }
    QWidget* focusTarget() const override { return m_edit; }

private:
    QLineEdit* m_edit;
};

// Several paragraphs of plain text, converted by paragraphsText on the way in and by
// paragraphsDocument on the way out. The stored text is set in the edit's constructor, before
// textChanged is connected: that signal also fires for changes made by code.
class ParagraphsInput : public ScreenFieldInput {
public:
    ParagraphsInput(const CreateScreenField& field, const QJsonValue& value, Report sink, QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent) {
        m_edit = namedEdit(new QPlainTextEdit(paragraphsText(value), this), field,
                           QStringLiteral("QPlainTextEdit"));
        // Tab moves on to the next field instead of typing a tab, so the form can be walked from
        // the keyboard.
        m_edit->setTabChangesFocus(true);
        // The line spacing is that of the font namedEdit has just set, so this must come after it.
        // With a spacing of 17 pixels the edit is 17 * 4 + 24 = 92 pixels high.
        m_edit->setFixedHeight(m_edit->fontMetrics().lineSpacing() * kParagraphLines + 24);
        body()->addWidget(m_edit);
        connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = m_edit->toPlainText();
            // Blank text is reported as null, not as a document with empty paragraphs.
            report(text.trimmed().isEmpty() ? QJsonValue() : QJsonValue(paragraphsDocument(text)));
        });
    }
    QWidget* focusTarget() const override { return m_edit; }

private:
    QPlainTextEdit* m_edit;
};

// A date or a date and time, or "No date"; the calendar opens on today.
class DateInput : public ScreenFieldInput {
public:
    DateInput(const CreateScreenField& field, const QJsonValue& value, Report sink, QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent) {
        const bool withTime = field.kind == FieldKind::DateTime;
        // QDateEdit derives from QDateTimeEdit, so one pointer and one set of connections serve
        // both kinds.
        m_edit = withTime ? new QDateTimeEdit(this) : new QDateEdit(this);
        namedEdit(m_edit, field, withTime ? QStringLiteral("QDateTimeEdit") : QStringLiteral("QDateEdit"));
        // Must come before calendarWidget() is used below: Qt returns no calendar for an edit
        // without the popup.
        m_edit->setCalendarPopup(true);
        m_edit->setMinimumDateTime(kNoDate.startOfDay());
        m_edit->setSpecialValueText(tr("No date"));
        m_edit->setDisplayFormat(withTime ? QStringLiteral("yyyy-MM-dd HH:mm")
                                          : QStringLiteral("yyyy-MM-dd"));
        // The starting point is "No date"; a missing or unreadable value leaves it so.
        QDateTime shown = kNoDate.startOfDay();
        if (withTime && value.isString()) {
            // "+0100" as Qt's ISO reading wants it: "+01:00".
            QString text = value.toString();
            // For "2024-05-06T10:30:00.000+0100", 28 characters long, the colon goes in at
            // position 26 and the offset becomes "+01:00".
            text.insert(text.size() - 2, QLatin1Char(':'));
            const QDateTime read = QDateTime::fromString(text, Qt::ISODateWithMs);
            // The edit works in local time, so the moment is converted first: 10:30 at +01:00
            // appears as 09:30 on a machine set to UTC.
            shown = read.isValid() ? read.toLocalTime() : shown;
        } else if (value.isString()) {
            const QDate read = QDate::fromString(value.toString(), Qt::ISODate);
            shown = read.isValid() ? read.startOfDay() : shown;
        }
        // Set before dateTimeChanged is connected, since that signal fires for changes made by
        // code too and would report the stored value as an edit.
        m_edit->setDateTime(shown);
        // Both the calendar and the edit are watched by eventFilter: the calendar for the moment
        // it opens, the edit for its keys.
        m_edit->calendarWidget()->installEventFilter(this);
        m_edit->installEventFilter(this);
        body()->addWidget(m_edit);
        connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this, withTime](const QDateTime& time) {
            // Only the date is compared, so any time on the "No date" day is still reported as
            // null.
            if (time.date() == kNoDate) {
                report({});
            } else {
                // A plain date goes out as "2024-05-06"; a date with a time is written by
                // jiraDateTimeText.
                report(withTime ? jiraDateTimeText(time) : time.date().toString(Qt::ISODate));
            }
        });
    }
    QWidget* focusTarget() const override { return m_edit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // From the keyboard: a step from "No date" lands on today, Delete
        // goes back to no date.
        if (watched == m_edit && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool step =
                key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
            // Without this, stepping would count on from the year 1900. The event ends here, so
            // the same key press doesn't also move today's date by one step; setDate triggers the
            // report through dateTimeChanged.
            if (step && m_edit->date() == kNoDate) {
                m_edit->setDate(QDate::currentDate());
                return true;
            }
            // When there is no date already, Delete goes on to the edit's own handling.
            if (key == Qt::Key_Delete && m_edit->date() != kNoDate) {
                m_edit->setDateTime(kNoDate.startOfDay());
                return true;
            }
        }
        // With no date set, the calendar would open on January 1900, the page of the edit's value.
        // This turns the page without selecting a day, so nothing is reported.
        if (event->type() == QEvent::Show && m_edit->date() == kNoDate) {
            const QDate today = QDate::currentDate();
            m_edit->calendarWidget()->setCurrentPage(today.year(), today.month());
        }
        return ScreenFieldInput::eventFilter(watched, event);
    }

private:
    QDateTimeEdit* m_edit;
};

// A drop-down of the allowed values, "None" first.
ui::ImageComboBox* optionBox(const QList<FieldOption>& options, const QString& selected, const QString& name,
                             QWidget* parent) {
    // "None" takes index 0, so option i sits at index i + 1, and the readers of this box subtract
    // one again. For the third option, i is 2, the index is 3, and SelectInput reads options.at(3
    // - 1).
    auto* box = new ui::ImageComboBox(false, parent);
    box->setAccessibleName(name);
    box->addEntry(QObject::tr("None"), std::nullopt);
    // Stays on "None" when `selected` is empty or names an option that the field no longer offers.
    int current = 0;
    for (qsizetype i = 0; i < options.size(); ++i) {
        box->addEntry(options.at(i).name, std::nullopt);
        if (options.at(i).id == selected) {
            current = static_cast<int>(i) + 1;
        }
    }
    box->setCurrentIndex(current);
    return box;
}

// One allowed value from a drop-down, reported as an object with the option's id. It listens to
// activated, which Qt emits when the user picks an entry and not when code sets the index.
class SelectInput : public ScreenFieldInput {
public:
    SelectInput(const CreateScreenField& field, const QJsonValue& value, Report sink, QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent) {
        m_box = optionBox(field.options, idOf(value), field.name, this);
        body()->addWidget(m_box);
        connect(m_box, &QComboBox::activated, this, [this](int index) {
            report(index <= 0 ? QJsonValue()
                              : QJsonValue(QJsonObject{{"id", this->field().options.at(index - 1).id}}));
        });
    }
    QWidget* focusTarget() const override { return m_box; }

private:
    ui::ImageComboBox* m_box;
};

// A value and, beside it, one of its children.
class CascadingInput : public ScreenFieldInput {
public:
    CascadingInput(const CreateScreenField& field, const QJsonValue& value, Report sink, QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent) {
        auto* row = new QHBoxLayout;
        // The parent box has to exist with its selection made before fillChildren runs, since that
        // reads the chosen parent to know which children to list.
        m_parent = optionBox(field.options, idOf(value), field.name, this);
        row->addWidget(m_parent, 1);
        m_child = new ui::ImageComboBox(false, this);
        m_child->setAccessibleName(tr("%1, second level").arg(field.name));
        row->addWidget(m_child, 1);
        body()->addLayout(row);
        // The stored value has the parent's id at the top and the child's nested, as in {"id":
        // "10", "child": {"id": "12"}}. Without a "child" the second box starts on "None".
        fillChildren(idOf(value.toObject().value(QStringLiteral("child"))));
        connect(m_parent, &QComboBox::activated, this, [this] {
            // The earlier child belonged to the earlier parent, so the second box is refilled and
            // put back on "None" before the value is sent.
            fillChildren({});
            send();
        });
        connect(m_child, &QComboBox::activated, this, [this] { send(); });
    }
    QWidget* focusTarget() const override { return m_parent; }

private:
    // Null while the first box stands on "None"; both callers rely on that.
    const FieldOption* chosenParent() const {
        const int index = m_parent->currentIndex();
        return index <= 0 ? nullptr : &field().options.at(index - 1);
    }
    void fillChildren(const QString& selected) {
        // The list is rebuilt from scratch for each parent. "None" goes first again, which gives
        // the children the same shift by one that optionBox uses.
        m_child->clearEntries();
        const FieldOption* parent = chosenParent();
        const QList<FieldOption> children = parent ? parent->children : QList<FieldOption>();
        m_child->addEntry(tr("None"), std::nullopt);
        int current = 0;
        for (qsizetype i = 0; i < children.size(); ++i) {
            m_child->addEntry(children.at(i).name, std::nullopt);
            current = children.at(i).id == selected ? static_cast<int>(i) + 1 : current;
        }
        m_child->setCurrentIndex(current);
        // A parent without children, or no parent at all, leaves a disabled box that holds just
        // "None".
        m_child->setEnabled(!children.isEmpty());
    }
    void send() {
        const FieldOption* parent = chosenParent();
        // Without a parent the whole field is empty; a child is never reported on its own.
        if (!parent) {
            report({});
            return;
        }
        QJsonObject value{{"id", parent->id}};
        const int child = m_child->currentIndex();
        // Index 0 is "None", so the parent goes out alone; index 2 would add the id of
        // children.at(1).
        if (child > 0) {
            value.insert(QStringLiteral("child"), QJsonObject{{"id", parent->children.at(child - 1).id}});
        }
        report(value);
    }

    ui::ImageComboBox* m_parent;
    ui::ImageComboBox* m_child;
};

// Check boxes: multi-selects, check-box fields, components, versions.
class ChecksInput : public ScreenFieldInput {
public:
    ChecksInput(const CreateScreenField& field, const QJsonValue& value, Report sink, QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent) {
        // Collecting the ids in a set first lets each box below find its state with one lookup.
        QSet<QString> chosen;
        for (const QJsonValue& item : value.toArray()) {
            chosen.insert(idOf(item));
        }
        auto* holder = new QWidget(this);
        auto* flow = new ui::FlowLayout(holder, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const FieldOption& option : field.options) {
            auto* box = new QCheckBox(option.name, holder);
            box->setAccessibleName(option.name);
            // A box is named after its option alone, so the field's name is added as a description
            // to tell which question it answers.
            box->setAccessibleDescription(field.name);
            box->setFont(ui::Fonts::font(14));
            // Done before toggled is connected, so restoring the stored ticks reports nothing.
            box->setChecked(chosen.contains(option.id));
            flow->addWidget(box);
            // m_boxes runs parallel to the field's options: send() takes the id for box i from
            // option i. Skipping or reordering a box here would report the wrong ids.
            m_boxes.append(box);
            connect(box, &QCheckBox::toggled, this, [this] { send(); });
        }
        body()->addWidget(holder);
    }
    QWidget* focusTarget() const override { return m_boxes.isEmpty() ? nullptr : m_boxes.first(); }

private:
    // The array is built anew from the boxes at each toggle, so the ids follow the order of the
    // options rather than that of the clicks, and a stored id without a matching option drops out.
    void send() {
        QJsonArray ids;
        for (qsizetype i = 0; i < m_boxes.size(); ++i) {
            if (m_boxes.at(i)->isChecked()) {
                ids.append(QJsonObject{{"id", field().options.at(i).id}});
            }
        }
        report(ids.isEmpty() ? QJsonValue() : QJsonValue(ids));
    }
    QList<QCheckBox*> m_boxes;
};

// People found as the user types, with their pictures; one or several chosen.
class UserInput : public ScreenFieldInput {
public:
    UserInput(const CreateScreenField& field, const QJsonValue& value, const QString& cloudId, Report sink,
              QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent), m_cloudId(cloudId) {
        m_multiple = field.kind == FieldKind::MultiUser;
        // A single person is wrapped in an array so that both kinds share the loop below. A null
        // value becomes an array holding null, which the isObject check skips, as it does anyone
        // without an account id.
        const QJsonArray given = m_multiple ? value.toArray() : QJsonArray{value};
        for (const QJsonValue& person : given) {
            if (person.isObject() && !person[QStringLiteral("accountId")].toString().isEmpty()) {
                m_chosen.append(person.toObject());
            }
        }
        m_chips = new QWidget(this);
        m_chipLayout = new ui::FlowLayout(m_chips, 6);
        m_chipLayout->setContentsMargins(0, 0, 0, 0);
        body()->addWidget(m_chips);
        m_edit = namedEdit(new QLineEdit(this), field, QStringLiteral("QLineEdit"));
        m_edit->setPlaceholderText(tr("Type a name to search"));
        body()->addWidget(m_edit);
        m_model = new QStandardItemModel(this);
        m_completer = new QCompleter(m_model, this);
        // Jira has done the matching already, so the popup shows all rows of the model as they
        // are; filtering again by the typed text could hide people it found another way.
        m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        // setWidget merely anchors the popup to the field. The list opens when search() calls
        // complete(), not by itself while the user types.
        m_completer->setWidget(m_edit);
        m_pause.setSingleShot(true);
        m_pause.setInterval(kUserSearchPause);
        connect(&m_pause, &QTimer::timeout, this, [this] {
            runDetached(search(m_edit->text().trimmed()), QStringLiteral("Searching for people failed:"),
                        lcJiraReporting());
        });
        // Starting a running timer restarts it, which is what makes the search wait for a rest in
        // the typing.
        connect(m_edit, &QLineEdit::textEdited, this, [this] { m_pause.start(); });
        connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
                [this](const QModelIndex& index) { choose(index); });
        m_edit->installEventFilter(this);
        rebuildChips();
    }
    QWidget* focusTarget() const override { return m_edit; }

protected:
    // The found people are walked with the arrows and taken with Return from
    // the field itself, wherever the window system sends the keys while the
    // list is open.
    bool eventFilter(QObject* watched, QEvent* event) override {
        QAbstractItemView* list = m_completer->popup();
        if (watched == m_edit && event->type() == QEvent::KeyPress && list->isVisible()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int rows = list->model()->rowCount();
            // -1 stands for no current row, so the first Down goes to row 0.
            const int row = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
            if ((key == Qt::Key_Down || key == Qt::Key_Up) && rows > 0) {
                // The ends don't wrap: with three rows, Down on row 2 stays on 2 and Up on row 0
                // stays on 0.
                const int next = key == Qt::Key_Down ? std::min(row + 1, rows - 1) : std::max(row - 1, 0);
                list->setCurrentIndex(list->model()->index(next, 0));
                return true;
            }
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && rows > 0) {
                // With no row highlighted, Return takes the first person.
                const QModelIndex chosen = list->model()->index(std::max(row, 0), 0);
                list->hide();
                choose(chosen);
                return true;
            }
        }
        // Return before the list came: the first person found is taken.
        if (watched == m_edit && event->type() == QEvent::KeyPress && !list->isVisible()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_edit->text().trimmed().isEmpty()) {
                // Stopping the pause keeps the timer from sending the same search again and making
                // this one's answer outdated.
                m_pause.stop();
                // Read by search() when the answer arrives: it then chooses the first person
                // instead of opening the list.
                m_takeFirst = true;
                runDetached(search(m_edit->text().trimmed()), QStringLiteral("Searching for people failed:"),
                            lcJiraReporting());
                return true;
            }
        }
        return ScreenFieldInput::eventFilter(watched, event);
    }

private:
    QCoro::Task<void> search(QString text) {
        // The input may be deleted while the request is under way, for example when the form is
        // rebuilt. After the co_await no member may be touched before this pointer has been
        // checked.
        QPointer<UserInput> self(this);
        // Each call takes a new number, even one with empty text, so clearing the field also
        // outdates a search under way. If search 1 answers after search 2 has begun, it finds 1 !=
        // 2 and its people are dropped.
        const int generation = ++m_generation;
        if (text.isEmpty()) {
            co_return;
        }
        IssuesService service;
        const QList<Actor> people = co_await service.searchUsers(text, m_cloudId);
        // Only the answer to what the field holds now counts.
        if (!self || generation != m_generation) {
            co_return;
        }
        // The wish is used up by this answer, so the next ordinary search opens the list again. If
        // nobody was found, the typed text stays in the field.
        if (std::exchange(m_takeFirst, false)) {
            if (!people.isEmpty()) {
                choose(people.first());
            }
            co_return;
        }
        m_model->clear();
        for (const Actor& person : people) {
            // The account id stands in for a missing display name, so no row is blank.
            auto* item = new QStandardItem(person.displayName.value_or(person.accountId.value_or(QString())));
            // The id travels with the row under UserRole, where choose(index) reads it back.
            item->setData(person.accountId.value_or(QString()), Qt::UserRole);
            item->setIcon(QIcon(ui::placeholderPicture(24, true, devicePixelRatioF())));
            m_model->appendRow(item);
            if (person.avatarUrl && !person.avatarUrl->isEmpty()) {
                // The picture may come after a later search has cleared the model. A persistent
                // index turns invalid then, so the late picture is dropped instead of landing on
                // another person's row.
                const QPersistentModelIndex index(item->index());
                ui::ImageLoader::instance().load(
                    QUrl(*person.avatarUrl), this, [this, index](const QImage& image) {
                        if (index.isValid() && !image.isNull()) {
                            m_model->setData(index,
                                             QIcon(QPixmap::fromImage(image.scaled(
                                                 24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation))),
                                             Qt::DecorationRole);
                        }
                    });
            }
        }
        if (!people.isEmpty()) {
            m_completer->complete();
        }
    }

    void choose(const QModelIndex& index) {
        choose(QJsonObject{{"accountId", index.data(Qt::UserRole).toString()},
                           {"displayName", index.data(Qt::DisplayRole).toString()}});
    }
    void choose(const Actor& actor) {
        choose(QJsonObject{{"accountId", actor.accountId.value_or(QString())},
                           {"displayName", actor.displayName.value_or(actor.accountId.value_or(QString()))}});
    }
    void choose(const QJsonObject& person) {
        // A single-person field replaces its choice; a multiple one adds to it.
        if (!m_multiple) {
            m_chosen.clear();
        }
        bool known = false;
        for (const QJsonObject& chosen : m_chosen) {
            // People are compared by account id, not by name, so two namesakes can both be chosen
            // while the same person isn't added twice.
            known = known || chosen[QStringLiteral("accountId")] == person[QStringLiteral("accountId")];
        }
        if (!known) {
            m_chosen.append(person);
        }
        // The chosen person goes to the chips; the field is free for the next.
        QTimer::singleShot(0, m_edit, &QLineEdit::clear);
        rebuildChips();
        send();
    }

    void rebuildChips() {
        // takeAt hands over the layout item but not its widget, so the two are disposed of
        // separately.
        while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
            if (item->widget()) {
                // A click on a chip leads here while that chip is still emitting its signal.
                // Deleting it at once would destroy the sender in the middle of its own call.
                item->widget()->deleteLater();
            }
            delete item;
        }
        for (qsizetype i = 0; i < m_chosen.size(); ++i) {
            const QString name = m_chosen.at(i)[QStringLiteral("displayName")].toString(
                m_chosen.at(i)[QStringLiteral("accountId")].toString());
            auto* chip = new QPushButton(name + QStringLiteral("  ✕"), m_chips);
            chip->setAccessibleName(tr("Remove %1").arg(name));
            chip->setFont(ui::Fonts::font(13));
            chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 12px;"
                                               " padding: 4px 10px; }")
                                    .arg(ui::fieldFill().name(), ui::textOnLight().name()));
            // The click handler keeps the account id rather than the position, which would shift
            // as other people are removed.
            const QString accountId = m_chosen.at(i)[QStringLiteral("accountId")].toString();
            connect(chip, &QPushButton::clicked, this, [this, accountId] {
                m_chosen.removeIf([&](const QJsonObject& person) {
                    return person[QStringLiteral("accountId")].toString() == accountId;
                });
                rebuildChips();
                send();
                // The clicked chip is about to go, so the focus moves to the search field instead
                // of getting lost.
                m_edit->setFocus();
            });
            m_chipLayout->addWidget(chip);
        }
        // An empty row of chips is hidden so that it takes no space above the field.
        m_chips->setVisible(!m_chosen.isEmpty());
    }

    // The draft keeps the names beside the ids, so a reopened field shows
    // who was chosen without asking Jira; the create request ignores them.
    void send() {
        // Nobody chosen is null, a multiple field sends an array even for one person, and a single
        // field sends the bare object. The constructor reads the same shapes back.
        if (m_chosen.isEmpty()) {
            report({});
        } else if (m_multiple) {
            QJsonArray people;
            for (const QJsonObject& person : m_chosen) {
                people.append(person);
            }
            report(people);
        } else {
            report(m_chosen.first());
        }
    }

    QString m_cloudId;
    bool m_multiple = false;
    QList<QJsonObject> m_chosen;
    QWidget* m_chips;
    ui::FlowLayout* m_chipLayout;
    QLineEdit* m_edit;
    QStandardItemModel* m_model;
    QCompleter* m_completer;
    QTimer m_pause;
    int m_generation = 0;
    bool m_takeFirst = false;
};

// Free labels, edited in a control that brings its own title and so gets the field's name and
// required mark directly.
class LabelsInput : public ScreenFieldInput {
public:
    LabelsInput(const CreateScreenField& field, const QJsonValue& value, Report sink, QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent) {
        QStringList labels;
        for (const QJsonValue& label : value.toArray()) {
            labels.append(label.toString());
        }
        m_input = new ui::JiraLabelInput(
            labels, {},
            [this](const QStringList& chosen) {
                // The control is given the labels as chosen, while the underscores go into the
                // report alone.
                m_input->setLabels(chosen);
                // Jira takes words: spaces would be refused.
                QJsonArray words;
                for (const QString& label : chosen) {
                    // "needs triage" is reported as "needs_triage".
                    words.append(QString(label).replace(QLatin1Char(' '), QLatin1Char('_')));
                }
                this->report(words.isEmpty() ? QJsonValue() : QJsonValue(words));
            },
            field.name, field.required, this);
        body()->addWidget(m_input);
    }
    QWidget* focusTarget() const override { return m_input->field(); }

private:
    ui::JiraLabelInput* m_input;
};

// Stands in for a field of a kind the app has no control for. It takes no value and never calls
// report, so the field stays as it was.
class ReadOnlyInput : public ScreenFieldInput {
public:
    ReadOnlyInput(const CreateScreenField& field, Report sink, QWidget* parent)
        : ScreenFieldInput(field, std::move(sink), parent) {
        m_text = new QLabel(tr("This field can't be set from Quibbet"), this);
        m_text->setFont(ui::Fonts::font(14));
        m_text->setWordWrap(true);
        // The visible sentence is the same for all such fields, so the accessible name puts the
        // field's own name before it.
        m_text->setAccessibleName(field.name + QStringLiteral(": ") + m_text->text());
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, ui::inactiveGrey());
        m_text->setPalette(palette);
        body()->addWidget(m_text);
    }
    // There is nothing to focus; setError and reveal check for this null.
    QWidget* focusTarget() const override { return nullptr; }

private:
    QLabel* m_text;
};

}  // namespace

ScreenFieldInput::ScreenFieldInput(CreateScreenField field, Report report, QWidget* parent)
    : QWidget(parent), m_field(std::move(field)), m_report(std::move(report)) {
    // Keeps an input from growing beyond the height it asks for when the form has room to spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The label input brings its own title.
    if (m_field.kind != FieldKind::Labels) {
        layout->addWidget(new ui::SectionTitle(m_field.name, m_field.required, this));
    }
    // Created here because the subclass constructors, which run after this one, add their controls
    // through body(). The error label is laid out after it and so stays below whatever they add.
    m_body = new QVBoxLayout;
    m_body->setSpacing(6);
    layout->addLayout(m_body);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    // Messages are shown literally, so a "<" in one isn't read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(ui::Fonts::font(13, QFont::Medium));
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, ui::redAccent());
    m_error->setPalette(palette);
    m_error->hide();
    layout->addWidget(m_error);
}

ScreenFieldInput* ScreenFieldInput::create(const CreateScreenField& field, const QJsonValue& value,
                                           const QString& cloudId, Report report, QWidget* parent) {
    // The account's cloud id goes to the people search alone. Leaving out a default case lets the
    // compiler warn when a new kind isn't handled here.
    switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::Number:
        case FieldKind::Url:
            return new LineInput(field, value, std::move(report), parent);
        case FieldKind::Paragraphs:
            return new ParagraphsInput(field, value, std::move(report), parent);
        case FieldKind::Date:
        case FieldKind::DateTime:
            return new DateInput(field, value, std::move(report), parent);
        case FieldKind::Select:
            return new SelectInput(field, value, std::move(report), parent);
        case FieldKind::Cascading:
            return new CascadingInput(field, value, std::move(report), parent);
        case FieldKind::MultiSelect:
            return new ChecksInput(field, value, std::move(report), parent);
        case FieldKind::User:
        case FieldKind::MultiUser:
            return new UserInput(field, value, cloudId, std::move(report), parent);
        case FieldKind::Labels:
            return new LabelsInput(field, value, std::move(report), parent);
        case FieldKind::Unsupported:
            break;
    }
    // Reached for Unsupported; the stored value isn't passed on, since it can't be edited.
    return new ReadOnlyInput(field, std::move(report), parent);
}

// An empty text removes the error. The message also becomes the control's accessible description,
// so a screen reader hears it at the control and not just in the red label. It calls the virtual
// focusTarget(), so the input must be fully constructed.
void ScreenFieldInput::setError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    if (QWidget* target = focusTarget()) {
        target->setAccessibleDescription(text);
    }
}

QString ScreenFieldInput::error() const {
    return m_error->text();
}

void ScreenFieldInput::report(const QJsonValue& value) {
    // An input may be made without a callback; its changes then go nowhere.
    if (m_report) {
        m_report(m_field.key, value);
    }
}

ScreenFieldsPanel::ScreenFieldsPanel(const QList<CreateScreenField>& fields, const QJsonObject& values,
                                     const QJsonObject& errors, const QString& cloudId, bool moreShown,
                                     ScreenFieldInput::Report report, std::function<void(bool)> moreToggled,
                                     QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Optional fields live in a container of their own, so folding them is a matter of hiding one
    // widget.
    m_optional = new QWidget(this);
    auto* optionalLayout = new QVBoxLayout(m_optional);
    optionalLayout->setContentsMargins(0, 0, 0, 0);
    optionalLayout->setSpacing(16);
    int optionalCount = 0;
    for (const CreateScreenField& field : fields) {
        ScreenFieldInput* input =
            ScreenFieldInput::create(field, values.value(field.key), cloudId, report, this);
        // Holds required and optional inputs alike, in the order of `fields`; lookup and errors go
        // through this list wherever the input is shown.
        m_inputs.append(input);
        if (field.required) {
            layout->addWidget(input);
        } else {
            input->setParent(m_optional);
            optionalLayout->addWidget(input);
            ++optionalCount;
        }
    }
    if (optionalCount > 0) {
        m_more = new QPushButton(this);
        m_more->setCheckable(true);
        m_more->setChecked(moreShown);
        m_more->setFlat(true);
        m_more->setCursor(Qt::PointingHandCursor);
        m_more->setFont(ui::Fonts::font(14, QFont::DemiBold));
        m_more->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; border: none;"
                                             " padding: 4px 0; }")
                                  .arg(ui::brandColor().darker(140).name()));
        // Rewrites the text from the button's state: five fields of which two are required give "▸
        // More fields (3)" folded and "▾ More fields (3)" open.
        const auto label = [this, optionalCount] {
            m_more->setText((m_more->isChecked() ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) +
                            tr("More fields (%1)").arg(optionalCount));
        };
        label();
        // A fixed name keeps the arrow and the count out of what assistive technology reads.
        m_more->setAccessibleName(tr("More fields"));
        layout->addWidget(m_more, 0, Qt::AlignLeft);
        layout->addWidget(m_optional);
        m_optional->setVisible(moreShown);
        // Connected after setChecked(moreShown), so restoring the state doesn't call moreToggled.
        // Later changes do, including the one reveal() makes.
        connect(m_more, &QPushButton::toggled, this,
                [this, label, toggled = std::move(moreToggled)](bool on) {
                    m_optional->setVisible(on);
                    label();
                    if (toggled) {
                        toggled(on);
                    }
                });
    } else {
        // Without optional fields the container is in no layout, so it must not show.
        m_optional->hide();
    }
    // Last, because it walks m_inputs and needs each input complete.
    setErrors(errors);
}

// Gives null for a key that isn't on this screen.
ScreenFieldInput* ScreenFieldsPanel::input(const QString& key) const {
    for (ScreenFieldInput* input : m_inputs) {
        if (input->field().key == key) {
            return input;
        }
    }
    return nullptr;
}

void ScreenFieldsPanel::setErrors(const QJsonObject& errors) {
    for (ScreenFieldInput* input : m_inputs) {
        // A key missing from `errors` yields an empty text, which clears that input. The object
        // must therefore hold all current errors, not just the new ones.
        input->setError(errors.value(input->field().key).toString());
    }
}

bool ScreenFieldsPanel::moreShown() const {
    // The button exists only when some field is optional, hence the check.
    return m_more && m_more->isChecked();
}

void ScreenFieldsPanel::reveal(const QString& key) {
    ScreenFieldInput* shown = input(key);
    if (!shown) {
        return;
    }
    if (!shown->field().required && m_more && !m_more->isChecked()) {
        // The toggled handler runs within this call, so the container is visible again by the time
        // the focus is set below.
        m_more->setChecked(true);
    }
    // A read-only field, or one with no check boxes, has no target; its section is still unfolded.
    if (QWidget* target = shown->focusTarget()) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace quibbet
