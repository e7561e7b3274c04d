#include "core/settings_store.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <cmath>

namespace SettingsStore {

namespace {

const QString kApplication = QStringLiteral("KORVEL");
const QString kSection = QStringLiteral("Tresvan Win32");

// A fresh QSettings per operation: it re-reads the file when another process changed it,
// and its sync() takes the lock, merges and replaces the file through a temporary file.
std::unique_ptr<QSettings> openStore()
{
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kApplication);
    // Never fall back to rewriting the file in place: a crash then could leave half a file.
    settings->setAtomicSyncRequired(true);
    settings->beginGroup(kSection);
    return settings;
}

} // namespace

QString filePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kApplication).fileName();
}

std::optional<QString> read(const QString &key)
{
    auto settings = openStore();
    if (!settings->contains(key))
        return std::nullopt;
    const QVariant value = settings->value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        // An unquoted value holding commas, as a hand edit may leave it.
        return value.toStringList().join(QLatin1Char(','));
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        // "@Variant(...)" and the like are no text of ours.
        return std::nullopt;
    }
}

void write(const QString &key, const QString &text)
{
    Batch batch;
    batch.write(key, text);
}

std::optional<bool> readBool(const QString &key)
{
    const auto text = read(key);
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

std::optional<qint16> readInt16(const QString &key)
{
    const auto text = read(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // toShort rejects what does not fit in 16 bits ("40000") and anything but digits.
    const qint16 value = text->trimmed().toShort(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<float> readSingle(const QString &key)
{
    const auto text = read(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const float value = text->trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void writeBool(const QString &key, bool value)
{
    write(key, boolText(value));
}

void writeInt16(const QString &key, qint16 value)
{
    write(key, int16Text(value));
}

void writeSingle(const QString &key, float value)
{
    write(key, singleText(value));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString int16Text(qint16 value)
{
    return QString::number(value);
}

QString singleText(float value)
{
    if (value == 0.0f)
        return QStringLiteral("0"); // never "-0"
    // A single holds about 7 significant digits; the exponent form only beyond that range,
    // written as "1E+07".
    return QString::number(double(value), 'g', 7).toUpper();
}

Batch::Batch() : m_settings(openStore()) {}

Batch::~Batch()
{
    commit();
}

void Batch::write(const QString &key, const QString &text)
{
    m_settings->setValue(key, text);
}

bool Batch::commit()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool removeAll()
{
    const QString path = filePath();
    if (!QFile::exists(path))
        return false;
    {
        // Clear through QSettings first, so that this process's cached copy forgets the keys too.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, kApplication);
        settings.clear();
        settings.sync();
    }
    return QFile::remove(path);
}

} // namespace SettingsStore
