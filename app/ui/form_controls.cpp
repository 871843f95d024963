/*
 * Supplies the form's input widgets: a titled text field, a label picker with chips and
 * suggestions, and the buttons. The text field owns its text, tidies each user edit and reports
 * the result, or nothing while it is too short. The label picker works the other way round: it
 * reports a changed copy of its list and shows the change only once setLabels() brings that list
 * back. Text set by the program through setInitialText() or setLabels() is not reported, so a form
 * can answer a report with a setter without starting a loop.
 */
#include "form_controls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "flow_layout.h"
#include "fonts.h"
#include "palette.h"

namespace quibbet::ui {

// Bare declarations without a selector: each caller wraps them in one for its own widget type, so
// they do not spread to child widgets of other types.
QString fieldStyle() {
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 10px 12px;")
        .arg(fieldFill().name(), fieldBorder().name());
}

void setHintColor(QWidget* field) {
    // A style sheet that names a text colour makes Qt derive the hint's from
    // it, over whatever the palette says: the fields' sheets name none, and
    // both colours come from here.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, textOnLight());
    palette.setColor(QPalette::PlaceholderText, hintGrey());
    field->setPalette(palette);
}

SectionTitle::SectionTitle(const QString& label, bool required, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setFont(Fonts::font(14, QFont::Medium));
    // The title is rich text because of the coloured asterisk, so the label is escaped: "R&D
    // <new>" must show as written and not be read as markup.
    setText(label.toHtmlEscaped() +
            (required ? QStringLiteral(" <span style=\"color:%1\">*</span>").arg(redAccent().name())
                      : QString()));
    // The colour is the panel's text colour, so the title reads on whatever panel holds it.
    setForegroundRole(QPalette::WindowText);
}

// JiraTextInput ----------------------------------------------------------------

JiraTextInput::JiraTextInput(Options options, Report report, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_report(std::move(report)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SectionTitle(m_options.label, m_options.required, this));

    // A hint that was given wins even when it is empty, which is how EnvironmentInput asks for
    // none. The default text appears only when no hint was given and the field is required.
    const QString hint =
        m_options.hint.value_or(m_options.required ? tr("Minimum 3 characters required.") : QString());
    const QString initial = m_options.initialText.value_or(QString());
    // A field that starts with text counts as already begun, so the first edit does not capitalise
    // it.
    m_wasEmpty = initial.isEmpty();
    // Exactly one of m_line and m_lines is created, and the other methods choose their branch by
    // testing m_line or m_lines.
    if (m_options.maxLines <= 1) {
        m_line = new QLineEdit(initial, this);
        m_line->setPlaceholderText(hint);
        if (m_options.maxLength) {
            m_line->setMaxLength(*m_options.maxLength);
        }
        m_line->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(fieldStyle()));
        setHintColor(m_line);
        // textEdited fires for the user's edits only, so setFieldText() does not come back through
        // onTextChanged() here. The multi-line field has only textChanged, which fires for both,
        // and needs the m_settingText guard. Both connections are made after the initial text is
        // in, so building the widget reports nothing.
        connect(m_line, &QLineEdit::textEdited, this, &JiraTextInput::onTextChanged);
    } else {
        m_lines = new QPlainTextEdit(initial, this);
        m_lines->setPlaceholderText(hint);
        m_lines->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(fieldStyle()));
        // The style sheet gives the multi-line field and its inner area their
        // palettes when they are polished; the hint's colour goes on after.
        m_lines->ensurePolished();
        setHintColor(m_lines);
        setHintColor(m_lines->viewport());
        // Tab moves on to the next field; a tab character in a summary or a
        // description is never what the user meant.
        m_lines->setTabChangesFocus(true);
        const int lineHeight = QFontMetrics(m_lines->font()).lineSpacing();
        // Seven lines at a line spacing of 17 make 7 * 17 + 24 = 143 pixels. The height is fixed,
        // so longer text scrolls inside the field.
        m_lines->setFixedHeight(lineHeight * m_options.maxLines + 24);
        connect(m_lines, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_settingText) {
                onTextChanged();
            }
        });
    }
    field()->setEnabled(m_options.enabled);
    field()->setAccessibleName(m_options.label);
    field()->setFont(Fonts::font(14));
    layout->addWidget(field());
    // The counter exists only when there is a limit. That is why the other methods may dereference
    // maxLength once they have checked m_counter.
    if (m_options.maxLength) {
        m_counter = new QLabel(this);
        m_counter->setAlignment(Qt::AlignRight);
        m_counter->setFont(Fonts::font(12));
        // Small text: darker than the hints, so it still reads at 4.5:1.
        QPalette counterPalette = m_counter->palette();
        counterPalette.setColor(QPalette::WindowText, smallPrint());
        m_counter->setPalette(counterPalette);
        m_counter->setText(QStringLiteral("%1/%2").arg(initial.size()).arg(*m_options.maxLength));
        layout->addWidget(m_counter);
    }
}

QWidget* JiraTextInput::field() const {
    return m_line ? static_cast<QWidget*>(m_line) : m_lines;
}

QString JiraTextInput::text() const {
    return m_line ? m_line->text() : m_lines->toPlainText();
}

QString JiraTextInput::hint() const {
    return m_line ? m_line->placeholderText() : m_lines->placeholderText();
}

// Touches the first character only: "login Fails" becomes "Login Fails".
QString JiraTextInput::capitalizeFirst(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    return text.left(1).toUpper() + text.mid(1);
}

// Writes to the field without a report and puts the caret back, which setting the text would
// otherwise move. Callers bring m_wasEmpty and the counter up to date themselves.
void JiraTextInput::setFieldText(const QString& text, int caret) {
    m_settingText = true;
    if (m_line) {
        m_line->setText(text);
        m_line->setCursorPosition(caret);
    } else {
        m_lines->setPlainText(text);
        QTextCursor cursor = m_lines->textCursor();
        // A position past the end would be refused by the cursor, so the caret is held to the
        // text's length.
        cursor.setPosition(qMin(caret, static_cast<int>(text.size())));
        m_lines->setTextCursor(cursor);
    }
    m_settingText = false;
}

// Runs after each user edit, in a fixed order: cut to the limit, capitalise, remember whether the
// field is empty, then update the counter and report. The counter and the report both use the
// final text, not what was typed.
void JiraTextInput::onTextChanged() {
    QString current = text();
    const int caret = m_line ? m_line->cursorPosition() : m_lines->textCursor().position();
    // The single-line field enforces its limit through setMaxLength(), so only the multi-line one
    // is cut here. The cut takes the end of the text: with a limit of 5, an X typed after the b of
    // "abcde" gives "abXcde", which becomes "abXcd" with the caret still at 3.
    if (m_lines && m_options.maxLength && current.size() > *m_options.maxLength) {
        current.truncate(*m_options.maxLength);  // the user cannot type beyond the limit
        setFieldText(current, qMin(caret, static_cast<int>(current.size())));
    }
    // The first letter is capitalised once, by the edit that fills the empty
    // field; after that the text is the user's, so "iOS" can be written.
    QString capitalized = current;
    // Typing "l" or pasting "login fails" into an empty field gives "L" or "Login fails".
    // m_wasEmpty still describes the text before this edit, so it must not be updated any earlier
    // than below.
    if (m_options.capitalize && m_wasEmpty && !current.isEmpty()) {
        capitalized = capitalizeFirst(current);
        if (capitalized != current) {
            setFieldText(capitalized, caret);
        }
    }
    // Emptying the field by hand arms the capitalisation again for the next edit.
    m_wasEmpty = capitalized.isEmpty();
    if (m_counter) {
        m_counter->setText(QStringLiteral("%1/%2").arg(capitalized.size()).arg(*m_options.maxLength));
    }
    if (m_report) {
        // With a minLength of 3, "ab" is reported as nothing and "abc" as itself. The length is
        // taken untrimmed, so spaces count.
        m_report(capitalized.size() < m_options.minLength ? std::nullopt
                                                          : std::optional<QString>(capitalized));
    }
}

void JiraTextInput::setInitialText(const std::optional<QString>& text) {
    // Compared with the last initial text, not with the field: after the user turns "A" into "B",
    // passing "A" again keeps the "B". To force "A" back, pass nothing first and then "A", as
    // EnvironmentInput::present() does.
    if (text != m_options.initialText) {
        m_options.initialText = text;
        const QString replacement = text.value_or(QString());
        // When a form hands back the very text that was just reported, the field is not rewritten
        // and the caret stays where the user is typing.
        if (replacement != this->text()) {
            setFieldText(replacement, static_cast<int>(replacement.size()));
            m_wasEmpty = replacement.isEmpty();
            if (m_counter) {
                m_counter->setText(QStringLiteral("%1/%2").arg(replacement.size()).arg(*m_options.maxLength));
            }
        }
    }
}

// Unlike setInitialText(), this reports, and it reports nothing whatever minLength is. The
// remembered initial text is left as it was.
void JiraTextInput::clear() {
    setFieldText(QString(), 0);
    m_wasEmpty = true;
    if (m_counter) {
        m_counter->setText(QStringLiteral("0/%1").arg(*m_options.maxLength));
    }
    if (m_report) {
        m_report(std::nullopt);
    }
}

// JiraLabelInput ---------------------------------------------------------------

JiraLabelInput::JiraLabelInput(QStringList chosen, QStringList suggestions, Report report, QWidget* parent)
    : JiraLabelInput(std::move(chosen), std::move(suggestions), std::move(report), tr("Labels"), false,
                     parent) {}

// Members are initialised in the order the class declares them, not in the order written here.
// m_chips must therefore be declared before m_chipLayout, which is installed on it.
JiraLabelInput::JiraLabelInput(QStringList chosen, QStringList suggestions, Report report,
                               const QString& title, bool required, QWidget* parent)
    : QWidget(parent),
      m_chosen(std::move(chosen)),
      m_suggestions(std::move(suggestions)),
      m_report(std::move(report)),
      m_chips(new QWidget(this)),
      m_chipLayout(new FlowLayout(m_chips, 6)),
      m_field(new QLineEdit(this)),
      m_suggestionList(new QListWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SectionTitle(title, required, this));
    layout->addWidget(m_chips);
    m_field->setPlaceholderText(tr("Add label and press Enter"));
    m_field->setAccessibleName(title);
    m_field->setFont(Fonts::font(14));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(fieldStyle()));
    setHintColor(m_field);
    layout->addWidget(m_field);
    m_suggestionList->setFixedHeight(150);
    m_suggestionList->setCursor(Qt::PointingHandCursor);
    m_suggestionList->hide();
    layout->addWidget(m_suggestionList);

    connect(m_field, &QLineEdit::textEdited, this, &JiraLabelInput::recomputeSuggestions);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { addLabel(m_field->text()); });
    connect(m_suggestionList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { addLabel(item->text()); });
    rebuildChips();
}

void JiraLabelInput::setLabels(const QStringList& chosen) {
    // An unchanged list returns early, so the chips are not torn down and built again for nothing.
    // After a change m_chosen has to be set first, as both calls below read it.
    if (chosen != m_chosen) {
        m_chosen = chosen;
        rebuildChips();
        recomputeSuggestions();
    }
}

void JiraLabelInput::setSuggestions(const QStringList& suggestions) {
    if (suggestions != m_suggestions) {
        m_suggestions = suggestions;
        recomputeSuggestions();
    }
}

// Matches anywhere in a suggestion and ignores case, but leaves out a chosen label only on an
// exact match. Typing "Bu" with "bug" already chosen offers "debug" and not "bug". An empty or
// blank field offers nothing, which hides the list.
void JiraLabelInput::recomputeSuggestions() {
    const QString typed = m_field->text().trimmed().toLower();
    m_currentSuggestions.clear();
    if (!typed.isEmpty()) {
        for (const QString& suggestion : m_suggestions) {
            if (suggestion.toLower().contains(typed) && !m_chosen.contains(suggestion)) {
                m_currentSuggestions.append(suggestion);
            }
        }
    }
    m_suggestionList->clear();
    m_suggestionList->addItems(m_currentSuggestions);
    m_suggestionList->setVisible(!m_currentSuggestions.isEmpty());
}

void JiraLabelInput::addLabel(const QString& text) {
    const QString label = text.trimmed();
    if (label.isEmpty()) {
        return;
    }
    // A label that is already chosen clears the field too, but reports nothing. clear() does not
    // emit textEdited, so the suggestions are recomputed by hand at the end.
    m_field->clear();
    // The comparison respects case: "ui" and "UI" are two labels, while " ui " was trimmed to "ui"
    // above.
    if (!m_chosen.contains(label)) {
        // m_chosen itself stays untouched. The chip appears when the owner passes the new list to
        // setLabels(); an owner that does not accept the label simply leaves the chips as they
        // are.
        QStringList copy = m_chosen;
        copy.append(label);
        if (m_report) {
            m_report(copy);
        }
    }
    recomputeSuggestions();
}

void JiraLabelInput::removeLabel(const QString& label) {
    QStringList copy = m_chosen;
    copy.removeOne(label);
    if (m_report) {
        m_report(copy);
    }
    recomputeSuggestions();
}

void JiraLabelInput::rebuildChips() {
    // Taking an item out of the layout deletes neither the item nor its widget. The chip is a
    // child of m_chips, so without the first delete it would stay on screen next to the new ones.
    while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& label : m_chosen) {
        auto* chip = new QWidget(m_chips);
        chip->setObjectName(QStringLiteral("chip"));
        chip->setStyleSheet(
            QStringLiteral("#chip { background: %1; border-radius: 14px; }").arg(fieldFill().name()));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 4, 4, 4);
        row->setSpacing(4);
        auto* text = new QLabel(label, chip);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(textOnLight().name()));
        row->addWidget(text);
        auto* remove = new QToolButton(chip);
        remove->setText(QStringLiteral("✕"));
        remove->setAccessibleName(tr("Remove %1").arg(label));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, label] { removeLabel(label); });
        row->addWidget(remove);
        m_chipLayout->addWidget(chip);
    }
    // Hidden while there are no labels, so the outer layout leaves no empty row and spacing above
    // the field.
    m_chips->setVisible(!m_chosen.isEmpty());
}

// Buttons ----------------------------------------------------------------------

JiraButton::JiraButton(Kind kind, const QString& label, bool enabled, std::function<void()> onPressed,
                       std::function<void()> onDisabledPressed, QWidget* parent)
    : QPushButton(label, parent), m_kind(kind), m_active(enabled) {
    setFixedSize(256, 48);
    setCursor(Qt::PointingHandCursor);
    setFont(Fonts::font(18, QFont::Medium));
    connect(this, &QPushButton::clicked, this,
            [this, onPressed = std::move(onPressed), onDisabledPressed = std::move(onDisabledPressed)] {
                // m_active is read at the moment of the click. The widget itself stays enabled for
                // Qt while inactive, since a disabled QPushButton emits no clicked() and
                // onDisabledPressed could not run. Either handler may be empty.
                const auto& action = m_active ? onPressed : onDisabledPressed;
                if (action) {
                    action();
                }
            });
}

void JiraButton::setActive(bool active) {
    if (m_active != active) {
        m_active = active;
        update();
    }
}

void JiraButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_active) {
        // Set before anything is drawn, so the box and the label fade together.
        painter.setOpacity(0.5);  // faded while disabled
    }
    // The outline is 2 wide and centred on the box's edge, so it reaches 1 pixel outwards. The
    // inset of 1.5 keeps it inside the widget: at 256 by 48 the box is 253 by 45 and the stroke
    // ends half a pixel from the border.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (m_kind == Kind::Primary) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? brandColor().darker(115) : brandColor());
    } else {
        painter.setPen(QPen(brandColor(), 2));
        painter.setBrush(isDown() ? QColor(0, 0, 0, 16) : QColor(Qt::white));
    }
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(m_kind == Kind::Primary ? QColor(Qt::white) : brandColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// Drawn by its style sheet rather than a paintEvent() of its own. It fills the width its layout
// offers, where JiraButton keeps a fixed one, and has no separate action for a press while
// inactive.
DestructiveButton::DestructiveButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QPushButton(label, parent) {
    setFixedHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFont(Fonts::font(16, QFont::Bold));
    setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(redAccent().name(), redAccent().darker(115).name()));
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) {
            onPressed();
        }
    });
}

}  // namespace quibbet::ui
