#include "AutosaveInfoDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "AutosaveBox.h"

AutosaveInfoDialog::AutosaveInfoDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Tessel:Automatic saved images found"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Automatic saved images are found"), this));
    QHBoxLayout* row = new QHBoxLayout();
    layout->addLayout(row);
    QPushButton* more = new QPushButton(tr("Show the Images"), this);
    QPushButton* close = new QPushButton(tr("Close"), this);
    row->addWidget(more);
    row->addWidget(close);
    connect(more, &QPushButton::clicked, this, &AutosaveInfoDialog::ShowMorePressed);
    connect(close, &QPushButton::clicked, this, &AutosaveInfoDialog::ClosePressed);
}

void AutosaveInfoDialog::ShowMorePressed()
{
    if (g_Application && g_Application->m_p_ApplicationFrame
        && g_Application->m_p_ApplicationFrame->GetAutosaveBox())
        g_Application->m_p_ApplicationFrame->GetAutosaveBox()->show();
    hide();
}

void AutosaveInfoDialog::ClosePressed()
{
    hide();
}
