#pragma once

#include "common/Result.h"

#include <functional>
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace trellowind {

// Asks for a list's name and address. OK hands both to `submit`; an error it returns is shown
// in the dialog, which stays open so that the person can mend what they typed.
class ListEditDialog : public QDialog
{
    Q_OBJECT

public:
    using Submit = std::function<Status(const QString& name, const QString& address)>;

    ListEditDialog(const QString& title, Submit submit, QWidget* parent);

    void setFields(const QString& name, const QString& address);
    QString errorText() const;

    void accept() override;

private:
    Submit m_submit;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLabel* m_error;
    QDialogButtonBox* m_buttons;
};

} // namespace trellowind
