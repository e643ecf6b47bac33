#ifndef TESSEL_STANDARDDIALOG_H
#define TESSEL_STANDARDDIALOG_H

#include <QDialog>
#include <QPoint>
#include <QString>

class GlobalStorage;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frame shared by the tool panels and the shell's dialogs: a non-modal
// dialog with a content area for the subclass, an optional "Close" row, the
// hook for the view's named messages and a position kept in the settings.
class StandardDialog : public QDialog
{
    Q_OBJECT
public:
    // Flag bit 0 (value 1): no "Close" row.
    StandardDialog(QWidget* parent, GlobalStorage* storage, unsigned int flags);
    ~StandardDialog() override;

    // What a panel registers with its view's MessageServer, itself as receiver.
    static void* OnMessageReceiveCB(void* receiver, QString name, void* data);
    virtual void OnMessageReceive(QString name, void* data);

    // The position lives in the settings under name + ".Position" as "x,y":
    // that of the dialog's own area, inside the window manager's frame.
    // Saving stores it only once the dialog was shown.
    void LoadPosition(QString name);
    void SavePosition();
    // The stored position when a corner of the dialog there is on a screen,
    // else the nearest place on the primary screen.
    static QPoint ReachablePosition(QPoint stored);
    // Shrinks the dialog to the smallest size its layout allows.
    void ResizeDisplay();

    QWidget* GetContentWidget() const { return m_p_Content; }
    GlobalStorage* GetGlobalStorage() const { return m_p_GlobalStorage; }
    QPushButton* GetCloseButton() const { return m_p_CloseButton; }
    QString GetPositionKey() const { return m_qs_PositionKey; }

public slots:
    void ClosePressed();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Return in a field of a panel applies the field, nothing more.
    void keyPressEvent(QKeyEvent* event) override;

    GlobalStorage* m_p_GlobalStorage;
    QPushButton* m_p_CloseButton;
    QVBoxLayout* m_p_Layout;
    // Holds the content; it scrolls only where the content is taller than
    // the screen, so that no control lies out of reach.
    QScrollArea* m_p_ContentArea;
    QWidget* m_p_Content;
    QString m_qs_PositionKey;
    unsigned int m_ui_Flags;
    bool m_b_WasShown = false;
    // The stored position, given to the window as it is first shown.
    QPoint m_RestorePosition;
    bool m_b_RestorePending = false;
};

#endif
