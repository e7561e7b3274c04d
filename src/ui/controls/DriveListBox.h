#pragma once
// The drive list: one line per mapped drive, "c: [/]" (lower-case letter, colon, blank, the
// host folder in brackets).

#include <QComboBox>

class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget *parent = nullptr); // selects the drive of the process's current folder

    // The selected drive's line, letter and colon first ("c: [/]").
    QString drive() const;
    // Selects the drive named by the first letter of `text` (a whole path will do). Emits
    // changed() before returning when the selection changes. False, selection unchanged, when
    // the drive is not mapped or not ready.
    bool setDrive(const QString &text);

signals:
    void changed();             // every change of the selection, by the user or by setDrive
    void keyPressed(int code);  // character code of a key press (13 Enter); the list's own handling follows
};
