#include "StandardDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "ApplicationStorage.h"
#include "BaseData.h"
#include "GlobalStorage.h"
#include "MessageServer.h"
#include "QtUtilSpacer.h"

StandardDialog::StandardDialog(QWidget* parent, GlobalStorage* storage, unsigned int flags)
    : QDialog(parent),
      m_p_GlobalStorage(storage),
      m_p_CloseButton(nullptr),
      m_p_Layout(nullptr),
      m_p_Content(nullptr),
      m_ui_Flags(flags)
{
    setObjectName("StandardDialog");
    setModal(false);

    m_p_Layout = new QVBoxLayout(this);
    m_p_Layout->setContentsMargins(1, 1, 1, 1);
    m_p_Content = new QWidget(this);
    m_p_Layout->addWidget(m_p_Content, 0);

    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(5);
    m_p_Layout->addLayout(row);
    if (!(m_ui_Flags & 1)) {
        m_p_CloseButton = new QPushButton(QCoreApplication::translate("StandardDialog", "Close"), this);
        QtUtilSpacer* spacer = new QtUtilSpacer(true, false, this);
        row->addWidget(spacer);
        row->addWidget(m_p_CloseButton);
        connect(m_p_CloseButton, &QPushButton::clicked, this, &StandardDialog::ClosePressed);
    }
}

StandardDialog::~StandardDialog()
{
    SavePosition();
    // A panel registered with its view's bus must not be called once gone.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->RemoveMessageReceiver(this);
}

void StandardDialog::ClosePressed()
{
    hide();
}

void* StandardDialog::OnMessageReceiveCB(void* receiver, QString name, void* data)
{
    if (receiver)
        static_cast<StandardDialog*>(receiver)->OnMessageReceive(name, data);
    return nullptr;
}

void StandardDialog::OnMessageReceive(QString, void*)
{
}

void StandardDialog::LoadPosition(QString name)
{
    if (name.isEmpty())
        return;
    m_qs_PositionKey = name;
    if (!g_Application || !g_Application->m_p_BaseData)
        return;
    QString text;
    if (!g_Application->m_p_BaseData->GetValue(m_qs_PositionKey + ".Position", text))
        return;
    int x = 0;
    int y = 0;
    const QByteArray bytes = text.toLatin1();
    if (std::sscanf(bytes.constData(), "%d,%d", &x, &y) == 2)
        move(x, y);
}

void StandardDialog::SavePosition()
{
    if (m_qs_PositionKey.isEmpty() || !g_Application || !g_Application->m_p_BaseData)
        return;
    g_Application->m_p_BaseData->SetValue(m_qs_PositionKey + ".Position",
                                          QString::asprintf("%d,%d", x(), y()));
}

void StandardDialog::ResizeDisplay()
{
    resize(1, 1);
    if (layout())
        layout()->activate();
    QCoreApplication::sendPostedEvents();
    resize(1, 1);
}
