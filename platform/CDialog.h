// CDialog: a dialog built from a template, with the framework's shape.
//
// Create() makes one Qt widget per template control at its place in dialog units (from
// the template font's metrics), in template order, which is also the tab order, and
// then calls OnInitDialog. UpdateData runs the dialog's DoDataExchange in either
// direction. Button clicks go through the dialog's message map; IDOK and IDCANCEL fall
// back to OnOK and OnCancel. The Enter key presses the focused push button unless that is
// IDOK, or else the one default button of the template if it has exactly one: in a
// dialog whose buttons are all marked default (the main window) Enter never ends it and
// does nothing in an edit field. Esc is OnCancel.
//
// Groups: a control with the group style starts a group (the first control always does)
// that runs up to the next one. On a button (push button, check box, radio button) the
// arrow keys move the focus to the next (Right, Down) or previous (Left, Up) control of
// its group that can take it, round the group's end; a radio button that the arrows
// reach is checked, as a click would. So a group of radio buttons without tab stops is
// reached and changed from the buttons of its group.
#pragma once

#include "DataExchange.h"
#include "DialogTemplate.h"
#include "DialogUnits.h"
#include "Shell.h"

#include <QDialog>
#include <map>
#include <string>
#include <vector>

class CDialog : public QDialog {
    Q_OBJECT
public:
    using Handler = void (CDialog::*)();
    struct MessageMapEntry {
        int id;  // the button whose click it handles
        Handler handler;
    };
    using MessageMap = std::vector<MessageMapEntry>;

    // A click handler of a derived dialog as a message map entry.
    template <class D>
    static MessageMapEntry OnBnClicked(int id, void (D::*handler)())
    {
        return MessageMapEntry{id, static_cast<Handler>(handler)};
    }

    CDialog(const DialogTemplate& dialogTemplate, Shell& shell, QWidget* parent = nullptr);

    // Builds the controls (once) and initialises the dialog; the shell calls it before
    // the dialog is shown. Returns what OnInitDialog returned.
    bool Create();
    // Runs the dialog modally through the shell: IDOK, IDCANCEL.
    int DoModal() { return m_shell.DoModal(*this); }
    void EndDialog(int result) { done(result); }

    bool UpdateData(bool saveAndValidate = true);

    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;

    Shell& shell() const { return m_shell; }
    const DialogTemplate& dialogTemplate() const { return m_template; }
    const DialogUnits& units() const { return m_units; }
    // Every control widget in template order.
    const std::vector<QWidget*>& controls() const { return m_controls; }

    // The focus goes to the first control with a tab stop, as after OnInitDialog.
    void FocusFirstTabStop();

protected:
    virtual void DoDataExchange(CDataExchange&) {}
    // Base: the exchange in the load direction. True: the focus goes to the first tab
    // stop.
    virtual bool OnInitDialog();
    // Base: the exchange in the save direction; ends with IDOK only when it succeeds.
    virtual void OnOK();
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual const MessageMap& GetMessageMap() const;
    // A move of a track bar by the user: its notification, its position, the control.
    virtual void OnHScroll(int /*code*/, int /*pos*/, QWidget* /*control*/) {}

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override { OnCancel(); }

private:
    // Moves the focus within the group of the control at `index`; false when the group
    // holds no other control that can take it.
    bool MoveInGroup(std::size_t index, bool forward);
    void CreateControls();
    void OnClicked(int id);

    DialogTemplate m_template;
    Shell& m_shell;
    DialogUnits m_units;
    bool m_created = false;
    std::vector<QWidget*> m_controls;
    std::map<int, QWidget*> m_byId;
};
