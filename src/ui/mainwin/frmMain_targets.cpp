// The main window's target list: the run buttons follow it.
#include "ui/mainwin/frmMain.h"

#include "core/modCommon.h"
#include "ui/controls/FileListBox.h"

#include <QListWidget>
#include <QPushButton>

void frmMain::Btn_Enable() {
    const bool any = ltbKaitouIn->count() > 0;
    for (QPushButton *button : btnUnall)
        button->setEnabled(any);
    if (!any)
        m_common.strLzhName.clear();
}

void frmMain::Clear_Cbx() {
    for (int i = 0; i < flbFileIn->listCount(); ++i)
        flbFileIn->setSelected(i, false);
    ltbKaitouIn->clear();
    lstExec->clear();
    Btn_Enable();
}
