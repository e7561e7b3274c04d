// The main window's folder side: the drive, folder and file lists of both sides, the output
// folder, its free space, and the buttons that copy a folder from one side to the other.
#include "ui/mainwin/frmMain.h"

#include "core/modCommon.h"
#include "core/modCommon_paths.h"
#include "drives/drives.h"
#include "ui/controls/DirListBox.h"
#include "ui/controls/DriveListBox.h"
#include "ui/controls/FileListBox.h"
#include "ui/mainwin/frmMain_shared.h"

#include <QLabel>
#include <QLineEdit>

using namespace mainwin;

void frmMain::Path_Check() {
    dlbDirIn->refresh();
    dlbDirOut->refresh();
    flbFileIn->refresh();
}

void frmMain::FreeLabel_Upd() {
    lblDriveOut->setText(kDriveOutCaption + Disk_Free(dlbDriveOut->drive()));
    fitToText(lblDriveOut);
    lblDriveOut->repaint();
}

void frmMain::HiddnSet() {
    // One reading of the folder for both switches and the refresh.
    const bool show = m_common.Hiddn != 0;
    flbFileIn->setSwitches(show, show);
}

void frmMain::openSide(DriveListBox *drive, DirListBox *dir, const QString &folder) {
    const QString current = QString::fromStdString(drives::currentFolder());
    auto fallBack = [&] {
        drive->setDrive(current);
        dir->setPath(current);
    };
    if (!drive->setDrive(folder))
        fallBack();
    if (!dir->setPath(folder))
        fallBack();
}

void frmMain::showOutputFolder() {
    strDirOutPath = Path_Long(dlbDirOut->path());
    if (!strDirOutPath.endsWith(QLatin1Char('\\')))
        strDirOutPath += QLatin1Char('\\');
    txbDirOutPath->setText(Path_Short(strDirOutPath));
}

void frmMain::dlbDriveIn_Change() {
    // A drive that is not ready sends the list back to the folder's drive; that change runs
    // this handler again, nested, and reopens the folder the list was on.
    if (!dlbDirIn->setPath(dlbDriveIn->drive()))
        dlbDriveIn->setDrive(dlbDirIn->path());
}

void frmMain::dlbDriveOut_Change() {
    if (!dlbDirOut->setPath(dlbDriveOut->drive()))
        dlbDriveOut->setDrive(dlbDirOut->path());
    FreeLabel_Upd();
}

void frmMain::dlbDirIn_Change() {
    flbFileIn->setPath(dlbDirIn->path());
    Btn_Enable();
}

void frmMain::dlbDirOut_Change() {
    showOutputFolder();
}

void frmMain::dlbDrive_KeyPress(DirListBox *dir, int code) {
    if (code == 13)
        dir->setFocus();
}

void frmMain::dlbDir_KeyPress(DirListBox *dir, int code) {
    if (code == 13) {
        dir->setPath(dir->list(dir->listIndex()));
    } else if (code == 8) {
        const int above = dir->listIndex() - 1;
        if (above >= dir->topIndex())
            dir->setPath(dir->list(above));
    }
}

void frmMain::btnDirOutCopy_Click() {
    dlbDriveOut->setDrive(dlbDriveIn->drive());
    dlbDirOut->setPath(dlbDirIn->path());
}

void frmMain::btnDirInCopy_Click() {
    dlbDriveIn->setDrive(dlbDriveOut->drive());
    dlbDirIn->setPath(dlbDirOut->path());
}
