#include "AboutBox.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("About");
    setModal(true);
    setWindowTitle(tr("About Tessel"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Tessel", this));
    layout->addWidget(new QLabel(tr("Version") + " 1.0", this));
    layout->addWidget(new QLabel(tr("Author") + ": " + tr("The Tessel developers"), this));
    QPushButton* ok = new QPushButton(tr("OK"), this);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
