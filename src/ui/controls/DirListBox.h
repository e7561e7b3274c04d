#pragma once
// The folder list: the ancestors of the open folder above it (root first), the open folder,
// and its subfolders below it, indented as a tree.
//
// Index convention of the original control: -1 is the open folder, -2 its parent, and so on
// up to the root; 0 and up are the subfolders.

#include <QListWidget>

class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget *parent = nullptr); // shows the process's current folder

    // The open folder as a full drive-form path, no trailing "\" except at a drive's root.
    QString path() const;
    // Opens a folder; a drive line as DriveListBox::drive() gives it opens that drive's
    // current folder. Emits changed() before returning when the path changes. False, folder
    // unchanged, when the drive is not ready or the folder does not exist.
    bool setPath(const QString &path);

    int listIndex() const;
    void setListIndex(int index);
    QString list(int index) const; // full path of an entry; empty text outside the entries
    int listCount() const;         // the number of subfolders
    int topIndex() const;          // index of the first line (the root): -(depth + 1)

    void refresh(); // re-reads the disk, keeps the path

signals:
    void changed();            // every change of path, by double-click or by setPath
    void keyPressed(int code); // 13 Enter and 8 Backspace are left to the handler; other keys get the list's own handling
};
