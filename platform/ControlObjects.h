// Control objects: the window code's handles on its controls, bound to template
// controls by DDX_Control, with the operations the dialogs call on them.
#pragma once

class QWidget;
class TrackBar;
class UpDownControl;

class CWnd {
public:
    virtual ~CWnd() = default;
    QWidget* widget() const { return m_widget; }
    void Attach(QWidget* widget) { m_widget = widget; }
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;

protected:
    QWidget* m_widget = nullptr;
};

class CStatic : public CWnd {};

// Push button, check box or radio button.
class CButton : public CWnd {
public:
    void SetCheck(int state);  // 0 cleared, 1 ticked
    int GetCheck() const;
};

class CSliderCtrl : public CWnd {
public:
    void SetRange(int lower, int upper, bool redraw = false);
    void SetPageSize(int size);
    void SetLineSize(int size);
    void SetPos(int pos);
    int GetPos() const;

private:
    TrackBar* bar() const;
};

class CSpinButtonCtrl : public CWnd {
public:
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int GetPos() const;

private:
    UpDownControl* arrows() const;
};
