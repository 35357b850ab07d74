#include "DataExchange.h"

#include "CDialog.h"
#include "ControlObjects.h"
#include "FrameworkStrings.h"
#include "NumberFormat.h"
#include "NumberScanner.h"

#include <QLineEdit>

#include <climits>

namespace {

constexpr int kReadLength = 31;

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The part of the field that is read, without the blanks and tabs around it. `first`
// is the first character that is not a blank (0 when there is none).
QString ReadToken(const QString& text, QChar& first)
{
    QString read = text.left(kReadLength);
    int begin = 0, end = read.size();
    while (begin < end && IsBlank(read[begin])) ++begin;
    while (end > begin && IsBlank(read[end - 1])) --end;
    first = begin < end ? read[begin] : QChar();
    return read.mid(begin, end - begin);
}

// Only the characters a number can hold; the number's grammar is checked on parsing.
bool HasOnlyNumberCharacters(const QString& token)
{
    for (QChar c : token) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.' ||
                        u == 'e' || u == 'E';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QString ExchangeText(int value) { return QString::number(value); }

QString ExchangeText(double value) { return QString::fromStdString(FormatG(value, 15)); }

bool ParseExchangeInt(const QString& text, int& value)
{
    QChar first;
    const QString token = ReadToken(text, first);
    if (token.isEmpty()) return false;
    int i = 0;
    bool negative = false;
    if (token[0] == QLatin1Char('+') || token[0] == QLatin1Char('-')) {
        negative = token[0] == QLatin1Char('-');
        ++i;
    }
    if (i == token.size()) return false;
    long long v = 0;
    for (; i < token.size(); ++i) {
        const char16_t u = token[i].unicode();
        if (u < '0' || u > '9') return false;
        v = v * 10 + (u - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    if (v == 0 && first != QLatin1Char('0')) return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseExchangeDouble(const QString& text, double& value)
{
    QChar first;
    const QString token = ReadToken(text, first);
    if (token.isEmpty() || !HasOnlyNumberCharacters(token)) return false;
    double parsed = 0.0;
    if (!ParseWholeNumber(token.toStdString(), parsed)) return false;
    if (parsed == 0.0 && first != QLatin1Char('0')) return false;
    value = parsed;
    return true;
}

void CDataExchange::Fail(int id, const char* prompt)
{
    m_stopped = true;
    m_dialog.shell().MessageBox(&m_dialog, prompt, MessageIcon::Exclamation);
    if (QWidget* field = m_dialog.GetDlgItem(id)) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    }
}

void DDX_Control(CDataExchange& dx, int id, CWnd& control)
{
    if (dx.Stopped()) return;
    if (control.widget() == nullptr) control.Attach(dx.m_dialog.GetDlgItem(id));
}

void DDX_Text(CDataExchange& dx, int id, int& value)
{
    if (dx.Stopped()) return;
    if (!dx.m_bSaveAndValidate) {
        dx.m_dialog.SetDlgItemText(id, ExchangeText(value));
        return;
    }
    int parsed = 0;
    if (!ParseExchangeInt(dx.m_dialog.GetDlgItemText(id), parsed)) {
        dx.Fail(id, kPromptInteger);
        return;
    }
    value = parsed;
}

void DDX_Text(CDataExchange& dx, int id, double& value)
{
    if (dx.Stopped()) return;
    if (!dx.m_bSaveAndValidate) {
        dx.m_dialog.SetDlgItemText(id, ExchangeText(value));
        return;
    }
    double parsed = 0.0;
    if (!ParseExchangeDouble(dx.m_dialog.GetDlgItemText(id), parsed)) {
        dx.Fail(id, kPromptNumber);
        return;
    }
    value = parsed;
}

void DDX_Text(CDataExchange& dx, int id, std::string& value)
{
    if (dx.Stopped()) return;
    if (!dx.m_bSaveAndValidate) {
        dx.m_dialog.SetDlgItemText(id, QString::fromStdString(value));
    } else {
        value = dx.m_dialog.GetDlgItemText(id).toStdString();
    }
}
