#pragma once
// The program's "system directory": the folder that holds the archiver library UNLHA32.DLL.

#include <QString>

// The folder in drive form, without a trailing "\" (a drive's root gives "X:"). It is
// <folder of the running executable>/../lib/tresvan, as the build and an install lay it out;
// the environment variable TRESVAN_SYSDIR (a host or drive-form folder) overrides it. Empty
// text when the folder lies outside every drive.
QString SysDir_Get();

// The running executable's host folder, without needing a QCoreApplication (the store and the
// tests call this before or without one).
QString executableFolder();
