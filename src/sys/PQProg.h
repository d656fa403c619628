#pragma once

#include <QString>
#include <optional>

// The version record of the executable: the three strings the program reads.
struct TVersionRecord
{
    std::optional<QString> ProductVersion;
    std::optional<QString> ProductName;
    std::optional<QString> LegalCopyright;
};

// The record built into this executable.
TVersionRecord BuiltInVersionRecord();

// The program as the user started it, for shortcuts that should start it the
// same way: a link to it (an installed program's PREFIX/bin/vuridev) stays a
// link. startCommand is the first word of the command line (argv[0]); without
// a "/" it was found in searchPath (the PATH text), otherwise it is taken
// from workingFolder. The result is an absolute path, not made canonical, and
// is used only when it leads to the same file as executable; in every other
// case (empty, unknown or misleading name) the result is executable.
QString StartedProgramPath(const QString &startCommand, const QString &workingFolder,
                           const QString &searchPath, const QString &executable);

// Program-wide information: product name, version, copyright, the key of the
// per-user store and the product's temporary folder. One instance for the run,
// reached through PQProg.
class TPQProg
{
public:
    QString ProductName = QStringLiteral("PQS-Programm");
    QString ProductVersion;
    QString Copyright;
    QString RegistryKey;
    QString TempFolder;

    // Reads the record (none: the fields keep their values), then derives
    // RegistryKey and TempFolder once from ProductName.
    void ReadVersionInfo(const std::optional<TVersionRecord> &record);

    // Folder of the running executable with exactly one trailing separator.
    QString ProgramFolder() const;
    // Lets tests run the program's logic against another program folder; an
    // empty text returns to the executable's folder.
    void SetProgramFolder(const QString &folder);

    // The program as the user started it (see StartedProgramPath); the
    // executable's own path until SetProgramPath was called.
    QString ProgramPath() const;
    void SetProgramPath(const QString &path);

private:
    QString FProgramFolder;
    QString FProgramPath;
};

extern TPQProg *PQProg;
