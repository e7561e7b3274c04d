#include "ui/seam/Ui.h"

#include "ui/dialogs/FontDialog.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

QString titleOrProgram(const QString &title) {
    return title.isEmpty() ? QStringLiteral("Tresvan") : title;
}

class QtUi final : public Ui {
public:
    void message(QWidget *parent, const QString &text, const QString &title) override {
        QMessageBox box(QMessageBox::NoIcon, titleOrProgram(title), text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    bool question(QWidget *parent, const QString &text, const QString &title, bool yesIsDefault) override {
        QMessageBox box(QMessageBox::NoIcon, titleOrProgram(title), text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    std::optional<QString> inputBox(QWidget *parent, const QString &prompt, const QString &title,
                                    const QString &defaultText) override {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(titleOrProgram(title));
        dialog.setLabelText(prompt);
        dialog.setTextValue(defaultText);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }

    std::optional<QString> openFileName(QWidget *parent, const QString &title, const QString &folder,
                                        const QString &filter) override {
        const QString name = QFileDialog::getOpenFileName(parent, title, folder, filter);
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }

    std::optional<QString> saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                        const QString &filter) override {
        // The program asks its own overwrite question.
        const QString name = QFileDialog::getSaveFileName(parent, title, folder, filter, nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }

    FontChoice chooseFont(QWidget *parent, const FontChoice &preset, int minSize, int maxSize) override {
        FontDialog dialog(parent, preset, minSize, maxSize);
        if (dialog.exec() != QDialog::Accepted)
            return preset;
        return dialog.choice();
    }

    void openUrl(QWidget *, const QUrl &url) override {
        // What the viewer does with it, a missing file included, is its own affair.
        QDesktopServices::openUrl(url);
    }
};

std::unique_ptr<Ui> &installedUi() {
    static std::unique_ptr<Ui> ui;
    return ui;
}

} // namespace

Ui &Ui::instance() {
    if (const auto &ui = installedUi())
        return *ui;
    static QtUi real;
    return real;
}

void Ui::setInstance(std::unique_ptr<Ui> ui) {
    installedUi() = std::move(ui);
}
