/*
 * Turns a dialog template into Qt widgets and routes their input to framework-style virtual
 * handlers. The constructor fixes the font, title, window type and size. Create builds the
 * controls only on its first call, then runs OnInitDialog on every call, which loads the data
 * through DoDataExchange. Each button's click reaches OnClicked with its template id; OnClicked
 * consults the derived message map and otherwise falls back to OnOK or OnCancel. Arrow keys on
 * buttons arrive through the event filter for group moves, and Escape and Enter through
 * keyPressEvent. m_controls stays index-aligned with m_template.controls, which FocusFirstTabStop,
 * MoveInGroup and keyPressEvent rely on.
 */
#include "CDialog.h"

#include "Widgets.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

CDialog::CDialog(const DialogTemplate& dialogTemplate, Shell& shell, QWidget* parent)
    : QDialog(parent), m_template(dialogTemplate), m_shell(shell)
{
    QFont font(QString::fromStdString(m_template.fontFamily));
    font.setPointSize(m_template.fontPointSize);
    setFont(font);
    // The units come from the template font, so every size below, the fixed window size included,
    // scales with that font.
    m_units = DialogUnits::FromFont(font);
    setWindowTitle(QString::fromStdString(m_template.caption));
    // A window with its own task-bar entry is an ordinary top-level window, not a dialog
    // that a window manager may attach to a hidden leader and leave out of the task bar
    // and the window switcher. Both have a caption and a close box, nothing else.
    const Qt::WindowType type = (m_template.style & kAppWindow) ? Qt::Window : Qt::Dialog;
    setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(m_units.ToPixelsX(m_template.width), m_units.ToPixelsY(m_template.height));
}

bool CDialog::Create()
{
    // Repeated calls do not create a second set of widgets; they only rerun OnInitDialog, which
    // reloads the data.
    if (!m_created) {
        m_created = true;
        CreateControls();
    }
    const bool focusFirst = OnInitDialog();
    if (focusFirst) FocusFirstTabStop();
    return focusFirst;
}

void CDialog::CreateControls()
{
    QWidget* previous = nullptr;
    for (const ControlTemplate& c : m_template.controls) {
        const QString text = QString::fromStdString(c.text);
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::PushButton: {
            auto* b = new QPushButton(text, this);
            // Without autoDefault, focusing a button does not make Qt press it on Enter;
            // keyPressEvent alone decides what Enter does.
            b->setAutoDefault(false);
            w = b;
            break;
        }
        case ControlKind::CheckBox:
            w = new QCheckBox(text, this);
            break;
        case ControlKind::RadioButton:
            w = new QRadioButton(text, this);
            break;
        case ControlKind::Edit: {
            auto* e = new QLineEdit(this);
            e->setAlignment((c.style & kRightAlign) ? Qt::AlignRight : Qt::AlignLeft);
            e->setFrame((c.style & kBorder) != 0);
            w = e;
            break;
        }
        case ControlKind::Label:
            if (c.style & kSunken) {
                auto* t = new SunkenText(this, m_units.baseX);
                t->setPlainText(text);
                w = t;
            } else {
                auto* l = new QLabel(text, this);
                l->setTextFormat(Qt::PlainText);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                w = l;
            }
            break;
        case ControlKind::GroupBox:
            w = new QGroupBox(text, this);
            break;
        case ControlKind::EtchedFrame: {
            auto* s = new PaintSurface(this);
            s->setFrameStyle(QFrame::Box | QFrame::Sunken);
            w = s;
            break;
        }
        case ControlKind::Bitmap:
            w = new PaintSurface(this);
            break;
        case ControlKind::Icon: {
            auto* l = new QLabel(this);
            if (!text.isEmpty()) l->setPixmap(QPixmap(text));
            w = l;
            break;
        }
        case ControlKind::UpDown: {
            auto* u = new UpDownControl(this);
            // The buddy is the control created just before this one, cast to a line edit; the cast
            // gives null when it is something else.
            if (c.style & kAutoBuddy) {
                u->SetBuddy(qobject_cast<QLineEdit*>(previous), (c.style & kSetBuddyInt) != 0,
                            (c.style & kArrowKeys) != 0);
            }
            w = u;
            break;
        }
        case ControlKind::TrackBar: {
            auto* t = new TrackBar(this);
            // A user move of the track bar reaches OnHScroll with code 0, its new position and the
            // bar itself.
            connect(t, &TrackBar::Scrolled, this, [this, t](int pos) { OnHScroll(0, pos, t); });
            w = t;
            break;
        }
        }

        QRect rect(m_units.ToPixelsX(c.x), m_units.ToPixelsY(c.y), m_units.ToPixelsX(c.width),
                   m_units.ToPixelsY(c.height));
        auto* upDown = qobject_cast<UpDownControl*>(w);
        if (upDown != nullptr && (c.style & kAlignRight) && upDown->buddy() != nullptr) {
            // The arrows take the right end of their buddy, which gives up that width.
            QRect buddy = upDown->buddy()->geometry();
            // The buddy already has its geometry because it came earlier in the loop. E.g. a buddy
            // at x 20..119 with 15-pixel arrows: the arrows go to x 105 and the edit shrinks to 85
            // pixels, 20..104.
            rect = QRect(buddy.right() + 1 - rect.width(), buddy.top(), rect.width(),
                         buddy.height());
            upDown->buddy()->resize(buddy.width() - rect.width(), buddy.height());
        }
        // A label is never narrower than its text: the template's widths were measured
        // with another rasteriser, and a clipped last letter says something else.
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !text.isEmpty()) {
            rect.setWidth(std::max(rect.width(), label->sizeHint().width()));
        }
        w->setGeometry(rect);
        // A control whose template carries kDisabled starts disabled.
        w->setEnabled((c.style & kDisabled) == 0);
        // A tab stop takes the focus by Tab and by click; an edit or radio button
        // without one still takes it by click.
        Qt::FocusPolicy focus = Qt::NoFocus;
        if (c.style & kTabStop) {
            focus = Qt::StrongFocus;
        } else if (c.kind == ControlKind::Edit || c.kind == ControlKind::RadioButton) {
            focus = Qt::ClickFocus;
        }
        w->setFocusPolicy(focus);
        // Every button gets the arrow-key filter and a click connection carrying its template id.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->installEventFilter(this);
            const int id = c.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnClicked(id); });
        }
        w->setProperty("controlId", c.id);
        m_controls.push_back(w);
        // IDC_STATIC controls stay in m_controls but cannot be reached by id. If two controls
        // share another id, emplace keeps the first one.
        if (c.id != IDC_STATIC) m_byId.emplace(c.id, w);
        previous = w;
    }

    // Frames and group boxes stay behind the controls they surround.
    for (QWidget* w : m_controls) {
        if (qobject_cast<QGroupBox*>(w) != nullptr) w->lower();
    }
    // Tab order follows the template.
    QWidget* last = nullptr;
    // Widgets with NoFocus are left out; the rest are chained in template order.
    for (QWidget* w : m_controls) {
        if (w->focusPolicy() == Qt::NoFocus) continue;
        if (last != nullptr) setTabOrder(last, w);
        last = w;
    }
}

void CDialog::FocusFirstTabStop()
{
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        QWidget* w = m_controls[i];
        // The template index matches the widget index. Disabled tab stops are passed over, and
        // with no match the focus stays where it was.
        if ((m_template.controls[i].style & kTabStop) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool CDialog::OnInitDialog()
{
    // The load direction: controls are filled from the dialog's members.
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    // When validation stops the exchange, the dialog stays open and nothing more happens.
    if (UpdateData(true)) EndDialog(IDOK);
}

const CDialog::MessageMap& CDialog::GetMessageMap() const
{
    // The base dialog handles no clicks itself, so only the IDOK and IDCANCEL fallbacks apply.
    static const MessageMap empty;
    return empty;
}

void CDialog::OnClicked(int id)
{
    // The first matching entry wins. An entry for IDOK or IDCANCEL replaces OnOK or OnCancel,
    // since the function returns before the fallbacks.
    for (const MessageMapEntry& entry : GetMessageMap()) {
        if (entry.id == id) {
            (this->*entry.handler)();
            return;
        }
    }
    if (id == IDOK) OnOK();
    if (id == IDCANCEL) OnCancel();
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    // False when the exchange was stopped, e.g. by a value that failed validation.
    return !dx.Stopped();
}

QWidget* CDialog::GetDlgItem(int id) const
{
    auto it = m_byId.find(id);
    // An unknown id gives null, so the text accessors below then do nothing or return an empty
    // string.
    return it == m_byId.end() ? nullptr : it->second;
}

void CDialog::SetDlgItemText(int id, const QString& text)
{
    QWidget* w = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
        // The start of a long text stays in view, not its end.
        edit->setCursorPosition(0);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        box->setPlainText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    }
}

QString CDialog::GetDlgItemText(int id) const
{
    QWidget* w = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return box->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return QString();
}

bool CDialog::MoveInGroup(std::size_t index, bool forward)
{
    const std::size_t n = m_controls.size();
    std::size_t first = index;
    while (first > 0 && (m_template.controls[first].style & kGroup) == 0) --first;
    std::size_t end = index + 1;
    while (end < n && (m_template.controls[end].style & kGroup) == 0) ++end;
    const std::size_t size = end - first;
    for (std::size_t step = 1; step < size; ++step) {
        // E.g. kGroup at controls 0 and 3, index 4: first 3, end 6, size 3. Forward tries control
        // 5, then 3; backward tries 3, then 5; the control itself is never tried.
        const std::size_t offset = (index - first + (forward ? step : size - step)) % size;
        QWidget* w = m_controls[first + offset];
        const ControlKind kind = m_template.controls[first + offset].kind;
        // Labels and group boxes never receive the focus from the arrows, even when their focus
        // policy would allow it.
        const bool takesFocus = w->focusPolicy() != Qt::NoFocus && w->isEnabled() &&
                                w->isVisibleTo(this) && kind != ControlKind::Label &&
                                kind != ControlKind::GroupBox;
        if (!takesFocus) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio != nullptr && !radio->isChecked()) {
            // The click emits clicked, so OnClicked and any message map handler run as for a mouse
            // click.
            radio->click();
        }
        return true;
    }
    return false;
}

bool CDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
        const bool backward = key == Qt::Key_Left || key == Qt::Key_Up;
        const auto it = std::find(m_controls.begin(), m_controls.end(), watched);
        // Arrows on a watched button are consumed even when the group offers no other control, so
        // the button's own arrow handling never runs.
        if ((forward || backward) && it != m_controls.end()) {
            MoveInGroup(static_cast<std::size_t>(it - m_controls.begin()), forward);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // A focused button is pressed, except the one that ends the dialog: Enter alone
    // never closes a window whose every button is a default one (the main window).
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    // A focused IDOK is not pressed here. In a window whose buttons are all default buttons, the
    // count below exceeds one, so Enter then does nothing.
    if (focused != nullptr && focused != GetDlgItem(IDOK)) {
        focused->click();
        return;
    }
    // The template's one default button, if it has exactly one.
    QPushButton* only = nullptr;
    int defaults = 0;
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        // The template index matches the widget index. Zero defaults or several of them leave
        // Enter without effect, as does a disabled default button.
        if (m_template.controls[i].kind == ControlKind::PushButton &&
            (m_template.controls[i].style & kDefPushButton)) {
            ++defaults;
            only = qobject_cast<QPushButton*>(m_controls[i]);
        }
    }
    if (defaults == 1 && only != nullptr && only->isEnabled()) only->click();
}
