/*
 * Builds the small widgets a report form without Jira is assembled from: a two-way mode switch,
 * three titled drop-downs and a layer that covers the form while a report is sent. The drop-downs
 * share one style and one title layout, and keep the real value as item data behind the visible
 * text, so lookups go by data and not by label. A user's choice goes out as a signal while the
 * drop-downs' setters stay silent, so an owner can push its state in without hearing it back. The
 * mode switch differs: checking a segment from code is announced just like a click.
 */
#include "without_jira_form_parts.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/form_controls.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"

namespace quibbet {
namespace {

// Gives `parent` its layout, a column with the title above `content`. A widget holds one layout,
// so call this once per parent. With null content the caller asks for the layout through
// `contentLayout` and adds its own part later, as ProjectDropdown does.
QWidget* titled(QWidget* parent, const QString& title, bool required, QWidget* content,
                QLayout** contentLayout = nullptr) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ui::SectionTitle(title, required, parent));
    if (content) {
        layout->addWidget(content);
    }
    if (contentLayout) {
        *contentLayout = layout;
    }
    return parent;
}

QIcon tinted(const QString& name, const QColor& color) {
    QIcon icon;
    icon.addPixmap(ui::tintedIcon(name, 18, color, 2.0));
    return icon;
}

}  // namespace

// The colours fill the numbered places in the sheet: %1 field fill, %2 border, %3 border with
// focus, %4 selected row, %5 text. %5 stands in two rules, so a new colour needs a new number and
// a new argument at the end.
void styleFormComboBox(QComboBox* combo) {
    combo->setFont(ui::Fonts::font(14));
    combo->setMinimumHeight(42);
    combo->setCursor(Qt::PointingHandCursor);
    combo->setStyleSheet(
        QStringLiteral(
            "QComboBox { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 12px;"
            " color: %5; } QComboBox:focus { border: 1px solid %3; }"
            " QComboBox::drop-down { border: none; width: 28px; }"
            " QComboBox::down-arrow { image: url(:/assets/ic_arrow_down.svg); width: 14px; height: 14px; }"
            " QComboBox QAbstractItemView { background: white; color: %5;"
            " selection-background-color: %4; }")
            .arg(ui::fieldFill().name(), ui::lineGrey().name(), ui::brandColor().name(),
                 ui::brandColor().lighter(170).name(), ui::textOnLight().name()));
    ui::setHintColor(combo);
}

// ModeSelector ------------------------------------------------------------------

ModeSelector::ModeSelector(SubmissionMode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_email(new QToolButton(this)), m_board(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        QToolButton* button;
        QString label;
        const char* icon;
        SubmissionMode mode;
    } segments[] = {{m_email, tr("Send via email"), "ic_envelope", SubmissionMode::email},
                    {m_board, tr("Quibbet board"), "ic_board", SubmissionMode::quibbetBoard}};
    for (const auto& segment : segments) {
        segment.button->setText(segment.label);
        segment.button->setAccessibleName(segment.label);
        segment.button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        segment.button->setCheckable(true);
        segment.button->setFocusPolicy(Qt::StrongFocus);
        segment.button->setCursor(Qt::PointingHandCursor);
        segment.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment.button->setMinimumHeight(40);
        segment.button->setFont(ui::Fonts::font(14, QFont::Medium));
        segment.button->setIconSize(QSize(18, 18));
        // Two pixmaps in one icon: the button picks Off or On from its checked state, so the white
        // drawing appears together with the brand-coloured fill of the checked rule below.
        QIcon icon;
        icon.addPixmap(ui::tintedIcon(QString::fromLatin1(segment.icon), 18, ui::brandColor(), 2.0),
                       QIcon::Normal, QIcon::Off);
        icon.addPixmap(ui::tintedIcon(QString::fromLatin1(segment.icon), 18, Qt::white, 2.0), QIcon::Normal,
                       QIcon::On);
        segment.button->setIcon(icon);
        row->addWidget(segment.button);
    }
    setStyleSheet(
        QStringLiteral("QToolButton { background: white; color: %1; border: 1px solid %1; padding: 6px; }"
                       " QToolButton:checked { background: %1; color: white; }"
                       " QToolButton:focus { border: 2px solid %2; }"
                       " QToolButton#first { border-top-left-radius: 8px; border-bottom-left-radius: 8px; }"
                       " QToolButton#last { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }")
            .arg(ui::brandColor().name(), ui::brandColor().darker(140).name()));
    // One group: the chosen segment cannot be unchecked, by a click or by the
    // toggle action of assistive technology. (Auto-exclusive buttons would do
    // the same but keep Tab off the segment that is not chosen.)
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_email);
    group->addButton(m_board);
    // The style sheet's #first and #last rules find the buttons by these names and round the outer
    // corners; renaming one side alone loses the rounding.
    m_email->setObjectName(QStringLiteral("first"));
    m_board->setObjectName(QStringLiteral("last"));
    // Checked before the toggled signals are connected, so building the selector does not emit
    // chosen(); m_mode already holds the same value.
    segment(mode)->setChecked(true);
    for (const auto& segment : segments) {
        // Copied for the lambda, because the `segments` array is gone once the constructor
        // returns.
        const SubmissionMode value = segment.mode;
        // A change of segment toggles two buttons, one off and one on. Reacting to the one that
        // goes on gives a single chosen() per change, also when code calls setChecked().
        connect(segment.button, &QToolButton::toggled, this, [this, value](bool on) {
            if (on) {
                choose(value);
            }
        });
    }
}

QToolButton* ModeSelector::segment(SubmissionMode mode) const {
    return mode == SubmissionMode::email ? m_email : m_board;
}

// m_mode is set before the signal, so a slot that asks mode() gets the new value.
// WithoutJiraTicketDetails::setMode() relies on this to see that the segments are already in step.
void ModeSelector::choose(SubmissionMode mode) {
    m_mode = mode;
    Q_EMIT chosen(mode);
}

// ProjectDropdown ---------------------------------------------------------------

ProjectDropdown::ProjectDropdown(QWidget* parent) : QWidget(parent), m_combo(new QComboBox(this)) {
    QLayout* layout = nullptr;
    titled(this, tr("Project"), true, nullptr, &layout);
    auto* holder = new QWidget(this);
    m_stack = new QStackedLayout(holder);
    m_spinner = new ui::ProgressSpinner(28, ui::brandColor(), holder);
    m_spinner->setAccessibleName(tr("Loading projects"));
    auto* spinnerRow = new QWidget(holder);
    auto* spinnerLayout = new QHBoxLayout(spinnerRow);
    spinnerLayout->setContentsMargins(0, 4, 0, 4);
    spinnerLayout->addWidget(m_spinner);
    spinnerLayout->addStretch();
    styleFormComboBox(m_combo);
    m_combo->setPlaceholderText(tr("Select a project"));
    m_combo->setAccessibleName(tr("Project"));
    // The order fixes the indexes setLoading() and isLoading() use: 0 is the drop-down, 1 the
    // spinner row. The first widget added is the current one, so the control starts out as not
    // loading.
    m_stack->addWidget(m_combo);
    m_stack->addWidget(spinnerRow);
    layout->addWidget(holder);
    // activated comes from the user's choice and not from setCurrentIndex(), so setProjects() and
    // setSelectedId() do not emit selected().
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            Q_EMIT selected(m_combo->itemData(index).toString());
        }
    });
}

void ProjectDropdown::setLoading(bool loading) {
    m_stack->setCurrentIndex(loading ? 1 : 0);
}

// The stack's page is the only record of the loading state; there is no separate flag to keep in
// step.
bool ProjectDropdown::isLoading() const {
    return m_stack->currentIndex() == 1;
}

// Replaces the list and drops the selection with it, so a caller that wants a project chosen calls
// setSelectedId() afterwards.
void ProjectDropdown::setProjects(const QList<QuibbetProject>& projects) {
    m_combo->clear();
    for (const QuibbetProject& project : projects) {
        m_combo->addItem(project.name, project.id);
    }
    // A combo box selects the first item added to an empty list by itself; -1 undoes that and
    // brings back the hint.
    m_combo->setCurrentIndex(-1);
}

void ProjectDropdown::setSelectedId(const std::optional<QString>& id) {
    // findData() answers -1 for an id that is not in the list, which shows the hint just as an
    // absent id does.
    m_combo->setCurrentIndex(id ? m_combo->findData(*id) : -1);
}

// QuibbetPrioritySelector -------------------------------------------------------

const QList<QuibbetPrioritySelector::Entry>& QuibbetPrioritySelector::entries() {
    // Built once, on first use. The labels are only marked for translation here; the constructor
    // translates them when it fills the combo box.
    static const QList<Entry> list{
        {QuibbetTicketPriority::low, QT_TR_NOOP("Low"), "ic_priority_low", ui::priorityLow()},
        {QuibbetTicketPriority::medium, QT_TR_NOOP("Medium"), "ic_priority_medium", ui::priorityMedium()},
        {QuibbetTicketPriority::high, QT_TR_NOOP("High"), "ic_priority_high", ui::priorityHigh()},
        {QuibbetTicketPriority::blocker, QT_TR_NOOP("Blocker"), "ic_priority_blocker", ui::priorityBlocker()},
    };
    return list;
}

QuibbetPrioritySelector::QuibbetPrioritySelector(QuibbetTicketPriority priority, QWidget* parent)
    : QWidget(parent), m_combo(new QComboBox(this)) {
    styleFormComboBox(m_combo);
    m_combo->setEditable(false);
    m_combo->setAccessibleName(tr("Priority"));
    m_combo->setIconSize(QSize(18, 18));
    for (const Entry& entry : entries()) {
        m_combo->addItem(tinted(QString::fromLatin1(entry.icon), entry.color), tr(entry.label),
                         static_cast<int>(entry.value));
    }
    titled(this, tr("Priority"), false, m_combo);
    setPriority(priority);
    // `this->` is needed: the constructor's parameter has the same name and hides the method.
    connect(m_combo, &QComboBox::activated, this, [this] { Q_EMIT changed(this->priority()); });
}

void QuibbetPrioritySelector::setPriority(QuibbetTicketPriority priority) {
    // Works for priorities that entries() lists. Another value would give index -1, and priority()
    // would then read the missing data as 0, so a new enumerator needs an entry too.
    m_combo->setCurrentIndex(m_combo->findData(static_cast<int>(priority)));
}

QuibbetTicketPriority QuibbetPrioritySelector::priority() const {
    return static_cast<QuibbetTicketPriority>(m_combo->currentData().toInt());
}

// TypeDropdown ------------------------------------------------------------------

QStringList TypeDropdown::types() {
    // These strings are both the source text for translation and the value stored in a report, so
    // changing one means that drafts holding the old name no longer match.
    return {QStringLiteral("Bug"), QStringLiteral("Task"), QStringLiteral("Story"),
            QStringLiteral("Improvement")};
}

TypeDropdown::TypeDropdown(const std::optional<QString>& type, QWidget* parent)
    : QWidget(parent), m_combo(new QComboBox(this)) {
    styleFormComboBox(m_combo);
    m_combo->setAccessibleName(tr("Type"));
    m_combo->setPlaceholderText(QString());
    for (const QString& name : types()) {
        // The translated name is shown and the untranslated one kept as data. A draft that says
        // "Bug" therefore selects the right row in whatever language the app runs.
        m_combo->addItem(tr(name.toUtf8().constData()), name);
    }
    titled(this, tr("Type"), true, m_combo);
    setType(type);
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            Q_EMIT changed(m_combo->itemData(index).toString());
        }
    });
}

void TypeDropdown::setType(const std::optional<QString>& type) {
    // A name outside types() is not found and leaves the box without a choice.
    m_combo->setCurrentIndex(type ? m_combo->findData(*type) : -1);
}

// SendingOverlay ----------------------------------------------------------------

SendingOverlay::SendingOverlay(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* spinner = new ui::ProgressSpinner(44, ui::brandColor(), this);
    spinner->setAccessibleName(tr("Sending"));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    // The overlay is in no layout of its parent, so it watches the parent's events to follow its
    // size. `parent` must not be null.
    parent->installEventFilter(this);
    hide();
}

void SendingOverlay::setSending(bool sending) {
    if (sending) {
        // The size is taken afresh on showing, and raise() puts the layer above its siblings,
        // without which they would still get the clicks.
        setGeometry(parentWidget()->rect());
        raise();
        show();
    } else {
        hide();
    }
}

bool SendingOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The base class lets the event pass, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void SendingOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The value is read as alpha, red, green, blue: 0x80 is 128 of 255, about half. fromRgba() is
    // needed because the plain QColor constructor for such a number ignores the alpha.
    painter.fillRect(rect(), QColor::fromRgba(0x80FFFFFF));
}

}  // namespace quibbet
