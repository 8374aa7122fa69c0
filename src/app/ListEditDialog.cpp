/*
 * Builds a two-field form with an error line that stays hidden until it is needed. OK leads to
 * accept(), which gives the trimmed texts to the caller's callback and closes the dialog only when
 * that succeeds; otherwise the message appears and the focus goes to the field to mend.
 */
#include "app/ListEditDialog.h"

#include "app/ThemePalette.h"
#include "lists/ListSettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trellowind {

ListEditDialog::ListEditDialog(const QString& title, Submit submit, QWidget* parent)
    : QDialog(parent), m_submit(std::move(submit))
{
    setObjectName(u"ListEditDialog"_qs);
    setWindowTitle(title);
    // A dialog is a window, and Qt does not by default hand a parent's font down to windows.
    if (parent)
        setFont(parent->font());

    m_name = new QLineEdit;
    m_name->setObjectName(u"ListNameEdit"_qs);
    m_name->setAccessibleName(tr("Name"));
    m_name->setPlaceholderText(tr("a name of your choice"));
    m_address = new QLineEdit;
    m_address->setObjectName(u"ListAddressEdit"_qs);
    m_address->setAccessibleName(tr("Address"));
    m_address->setPlaceholderText(u"https://"_qs);
    m_address->setToolTip(tr("The list's web address; https:// is assumed when none is written"));
    // Room for about 60 average characters, measured in the dialog's font, so the font has to be
    // set before this.
    m_address->setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    m_error = new QLabel;
    m_error->setObjectName(u"ListEditError"_qs);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setStyleSheet(u"QLabel { color: %1; }"_qs.arg(errorTextColor(palette()).name()));
    m_error->hide();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->setObjectName(u"ListEditButtons"_qs);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ListEditDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ListEditDialog::reject);

    // The controls were made without a parent; the layouts give them to the dialog, which then
    // owns them. This has to happen before findChildren() below, which would miss a control not
    // yet added.
    auto* form = new QFormLayout;
    form->addRow(tr("&Name:"), m_name);
    form->addRow(tr("&Address:"), m_address);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(m_buttons);
    setTabOrder(m_name, m_address);
    setTabOrder(m_address, m_buttons);
    // Set on each control: under the style sheet of the dialog that opens this one, a control
    // that only inherits the font falls back to the desktop's.
    for (QWidget* control : findChildren<QWidget*>())
        control->setFont(font());
}

// Leaves the error line as it is.
void ListEditDialog::setFields(const QString& name, const QString& address)
{
    m_name->setText(name);
    m_address->setText(address);
}

QString ListEditDialog::errorText() const
{
    // isHidden() tells whether the label itself was hidden, so the message is reported even while
    // the dialog is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void ListEditDialog::accept()
{
    // `m_submit` must hold a function: calling an empty std::function throws.
    const Status done = m_submit(m_name->text().trimmed(), m_address->text().trimmed());
    if (done) {
        QDialog::accept();
        return;
    }
    m_error->setText(done.error().message);
    m_error->show();
    // The error does not say which field caused it, so the address is tested again by itself: if
    // it normalizes, the name is taken to be at fault.
    QLineEdit* culprit = normalizeListAddress(m_address->text().trimmed()) ? m_name : m_address;
    culprit->setFocus(Qt::OtherFocusReason);
    culprit->selectAll();
}

} // namespace trellowind
