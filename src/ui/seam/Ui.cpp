#include "ui/seam/Ui.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

QString titleOrProgram(const QString &title) {
    return title.isEmpty() ? QStringLiteral("Tresvan") : title;
}

// Faces the font dialog offers: installed scalable faces, and the preset face (the current
// setting) even when it is only a name mapped onto an installed face, as "ＭＳ 明朝" is here.
QStringList scalableFaces(const QString &preset) {
    QStringList faces;
    for (const QString &family : QFontDatabase::families()) {
        if (QFontDatabase::isScalable(family) && !QFontDatabase::isPrivateFamily(family))
            faces << family;
    }
    if (!preset.isEmpty() && !faces.contains(preset))
        faces << preset;
    faces.sort(Qt::CaseInsensitive);
    return faces;
}

// Shows "10" rather than "10.0" while still taking a typed "9.5".
class PointSizeBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QString textFromValue(double value) const override { return locale().toString(value, 'g', 4); }
};

// Qt's own font dialog can neither limit the sizes nor hide effects, so the choice is made
// here: faces that exist and scale, sizes within the limits, bold and italic.
class FontDialog : public QDialog {
public:
    FontDialog(QWidget *parent, const FontChoice &preset, int minSize, int maxSize) : QDialog(parent) {
        setWindowTitle(QStringLiteral("フォント"));
        setObjectName(QStringLiteral("fontDialog"));

        m_faces = new QListWidget(this);
        m_faces->setObjectName(QStringLiteral("fontFaces"));
        m_faces->addItems(scalableFaces(preset.name));
        const auto found = m_faces->findItems(preset.name, Qt::MatchExactly);
        if (!found.isEmpty())
            m_faces->setCurrentItem(found.first());

        m_size = new PointSizeBox(this);
        m_size->setObjectName(QStringLiteral("fontSize"));
        m_size->setDecimals(1);
        m_size->setRange(minSize, maxSize);
        m_size->setSingleStep(1);
        m_size->setValue(preset.size);

        m_bold = new QCheckBox(QStringLiteral("太字(&B)"), this);
        m_bold->setObjectName(QStringLiteral("fontBold"));
        m_bold->setChecked(preset.bold);
        m_italic = new QCheckBox(QStringLiteral("斜体(&I)"), this);
        m_italic->setObjectName(QStringLiteral("fontItalic"));
        m_italic->setChecked(preset.italic);

        m_sample = new QLabel(QStringLiteral("Aaあぁアァ亜宇"), this);
        m_sample->setAlignment(Qt::AlignCenter);
        m_sample->setMinimumHeight(48);
        auto *sampleBox = new QGroupBox(QStringLiteral("サンプル"), this);
        (new QVBoxLayout(sampleBox))->addWidget(m_sample);

        auto *faceLabel = new QLabel(QStringLiteral("フォント名(&F):"), this);
        faceLabel->setBuddy(m_faces);
        auto *sizeLabel = new QLabel(QStringLiteral("サイズ(&S):"), this);
        sizeLabel->setBuddy(m_size);

        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto *grid = new QGridLayout(this);
        grid->addWidget(faceLabel, 0, 0);
        grid->addWidget(sizeLabel, 0, 1);
        grid->addWidget(m_faces, 1, 0, 4, 1);
        grid->addWidget(m_size, 1, 1);
        grid->addWidget(m_bold, 2, 1);
        grid->addWidget(m_italic, 3, 1);
        grid->setRowStretch(4, 1);
        grid->addWidget(sampleBox, 5, 0, 1, 2);
        grid->addWidget(buttons, 6, 0, 1, 2);

        connect(m_faces, &QListWidget::currentTextChanged, this, [this] { updateSample(); });
        connect(m_size, &QDoubleSpinBox::valueChanged, this, [this] { updateSample(); });
        connect(m_bold, &QCheckBox::toggled, this, [this] { updateSample(); });
        connect(m_italic, &QCheckBox::toggled, this, [this] { updateSample(); });
        updateSample();
    }

    FontChoice choice() const {
        FontChoice c;
        c.name = m_faces->currentItem() ? m_faces->currentItem()->text() : QString();
        c.size = m_size->value();
        c.bold = m_bold->isChecked();
        c.italic = m_italic->isChecked();
        return c;
    }

private:
    void updateSample() {
        const FontChoice c = choice();
        QFont font(c.name);
        font.setPointSizeF(c.size);
        font.setBold(c.bold);
        font.setItalic(c.italic);
        m_sample->setFont(font);
    }

    QListWidget *m_faces = nullptr;
    QDoubleSpinBox *m_size = nullptr;
    QCheckBox *m_bold = nullptr;
    QCheckBox *m_italic = nullptr;
    QLabel *m_sample = nullptr;
};

std::optional<QString> runFileDialog(QWidget *parent, const FileDialogSpec &spec,
                                     QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setObjectName(spec.name);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(spec.filter);
    dialog.setDefaultSuffix(spec.defaultSuffix);
    if (!spec.fileName.isEmpty())
        dialog.selectFile(spec.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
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

    std::optional<QString> openFileName(QWidget *parent, const FileDialogSpec &spec) override {
        return runFileDialog(parent, spec, QFileDialog::AcceptOpen);
    }

    std::optional<QString> saveFileName(QWidget *parent, const FileDialogSpec &spec) override {
        return runFileDialog(parent, spec, QFileDialog::AcceptSave);
    }

    FontChoice chooseFont(QWidget *parent, const FontChoice &preset, int minSize, int maxSize) override {
        FontDialog dialog(parent, preset, minSize, maxSize);
        if (dialog.exec() != QDialog::Accepted)
            return preset;
        return dialog.choice();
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
