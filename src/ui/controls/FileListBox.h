#pragma once
// The file list: the plain files of one folder, extended multiple selection.

#include <QListWidget>

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr); // shows the process's current folder

    QString path() const;               // drive form, as for DirListBox
    bool setPath(const QString &path);  // false, unchanged, when the folder cannot be listed
    int listCount() const;
    QString list(int index) const;      // bare file name
    bool selected(int index) const;
    void setSelected(int index, bool selected);

    bool hidden() const;                // show files whose name starts with "."
    void setHidden(bool show);
    bool system() const;                // show devices, fifos and sockets
    void setSystem(bool show);

    void refresh();
};
