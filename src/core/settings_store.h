#pragma once
// The per-user settings store: one INI file under $XDG_CONFIG_HOME (default ~/.config) for
// application "KORVEL", section "Tresvan Win32". Every write is atomic (temporary file and
// rename) and merged under a lock, so keys written by another running copy survive.

#include <QString>
#include <optional>

namespace SettingsStore {

// The INI file's path (for tests and the README).
QString filePath();

// The stored text of a key, or nullopt when it is missing.
std::optional<QString> read(const QString &key);
void write(const QString &key, const QString &text);

// Typed reads: nullopt when the key is missing or its text does not convert.
std::optional<bool> readBool(const QString &key);      // "True" / "False"
std::optional<qint16> readInt16(const QString &key);   // decimal digits, "-" in front when negative
std::optional<float> readSingle(const QString &key);   // positions and sizes in twips
void writeBool(const QString &key, bool value);
void writeInt16(const QString &key, qint16 value);
void writeSingle(const QString &key, float value);     // "1680", "1680.5"

// Removes everything stored under the application; false when there was nothing to remove
// or it could not be removed (callers ignore the result).
bool removeAll();

} // namespace SettingsStore
