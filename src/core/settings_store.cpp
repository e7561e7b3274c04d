#include "core/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The file is written by us rather than by QSettings: QSettings takes a short write (a full
// disk) for success and renames the truncated file over the good one.
//
// Format: UTF-8 lines "[Section]" and "Key=Value". A value is the text after "=", with "%XX"
// standing for a byte that could not stand there as itself: "%", control characters, and a
// blank at either end (so that blanks around "=" may be added by hand). Lines of any other
// form are ignored; sections and keys of others are kept.

namespace SettingsStore {

namespace {

const QString kSection = QStringLiteral("Tresvan Win32");
constexpr int kLockWaitMs = 10000;

struct Section {
    QString name;
    QList<std::pair<QString, QString>> entries;
};
using Ini = QList<Section>;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Escapes the bytes that cannot stand as themselves: always '%' and control characters,
// `special` anywhere, and blanks at either end.
QByteArray encode(const QString &text, const char *special) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const bool edgeBlank = (b == ' ' || b == '\t') && (i == 0 || i == utf8.size() - 1);
        if (b == '%' || b < 0x20 || b == 0x7F || edgeBlank || (b && std::strchr(special, char(b)))) {
            out += '%';
            out += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        } else {
            out += char(b);
        }
    }
    return out;
}

QString decode(const QByteArray &bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2])) {
            out += char(bytes.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return QString::fromUtf8(out);
}

Ini parse(const QByteArray &bytes) {
    Ini ini;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            ini.append({decode(line.mid(1, line.size() - 2)), {}});
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        if (ini.isEmpty())
            ini.append({QString(), {}});
        ini.last().entries.append({decode(line.left(eq).trimmed()), decode(line.mid(eq + 1).trimmed())});
    }
    return ini;
}

QByteArray serialise(const Ini &ini) {
    QByteArray out;
    for (const Section &section : ini) {
        if (!section.name.isEmpty() || &section != &ini.first()) {
            if (!out.isEmpty())
                out += '\n';
            out += '[' + encode(section.name, "[]") + "]\n";
        }
        for (const auto &[key, value] : section.entries)
            out += encode(key, "=;#[]") + '=' + encode(value, "") + '\n';
    }
    return out;
}

// Keys and sections match as the Windows store matches them, ignoring case.
Section *findSection(Ini &ini, const QString &name) {
    for (Section &s : ini)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::optional<QByteArray> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Writes the whole file through a temporary file renamed over it, only when every byte
// reached the disk.
bool replaceFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size() ||
        ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // The rename is durable only once the folder that holds the name is on disk too.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace

QString filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/KORVEL.ini");
}

std::optional<QString> read(const QString &key) {
    const auto bytes = readFile(filePath());
    if (!bytes)
        return std::nullopt;
    Ini ini = parse(*bytes);
    const Section *section = findSection(ini, kSection);
    if (!section)
        return std::nullopt;
    for (const auto &[k, value] : section->entries)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

void write(const QString &key, const QString &text) {
    Batch batch;
    batch.write(key, text);
}

std::optional<bool> readBool(const QString &key) {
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

std::optional<qint16> readInt16(const QString &key) {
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

std::optional<float> readSingle(const QString &key) {
    const auto text = read(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const float value = text->trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void writeBool(const QString &key, bool value) {
    write(key, boolText(value));
}

void writeInt16(const QString &key, qint16 value) {
    write(key, int16Text(value));
}

void writeSingle(const QString &key, float value) {
    write(key, singleText(value));
}

QString boolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString int16Text(qint16 value) {
    return QString::number(value);
}

QString singleText(float value) {
    if (value == 0.0f)
        return QStringLiteral("0"); // never "-0"
    // A single holds about 7 significant digits; the exponent form only beyond that range,
    // written as "1E+07".
    return QString::number(double(value), 'g', 7).toUpper();
}

struct Batch::Pending {
    QList<std::pair<QString, QString>> changes;
};

Batch::Batch() : m_pending(std::make_unique<Pending>()) {}

Batch::~Batch() {
    if (!m_pending->changes.isEmpty())
        commit();
}

void Batch::write(const QString &key, const QString &text) {
    m_pending->changes.append({key, text});
}

bool Batch::commit() {
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // Under the lock, merge into the file as it is now, so that keys another copy wrote since
    // we last looked survive.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return false;
    Ini ini = parse(readFile(path).value_or(QByteArray()));
    Section *section = findSection(ini, kSection);
    if (!section) {
        ini.append({kSection, {}});
        section = &ini.last();
    }
    for (const auto &[key, text] : m_pending->changes) {
        auto it = std::find_if(section->entries.begin(), section->entries.end(),
                               [&](const auto &e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; });
        if (it != section->entries.end())
            it->second = text;
        else
            section->entries.append({key, text});
    }
    // Whatever the outcome, these changes are done with: a failed write is not retried later.
    m_pending->changes.clear();
    return replaceFile(path, serialise(ini));
}

bool removeAll() {
    const QString path = filePath();
    QLockFile lock(path + QStringLiteral(".lock"));
    if (QFileInfo(path).dir().exists() && !lock.tryLock(kLockWaitMs))
        return false;
    return QFile::remove(path);
}

} // namespace SettingsStore
