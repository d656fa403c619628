#pragma once

#include <QString>
#include <QStringList>

// What the program was asked for on its command line.
struct TCommandLine
{
    QString Series; // --serie: a series of the picture folder by name, or a folder
    QString Screen; // --bildschirm: an output's name or number
    bool Help = false;
    QString Error; // what could not be read; the program then says so and ends
};

// Reads the arguments after the program's name: "--serie NAME",
// "--serie=NAME", the same for "--bildschirm", and "--help" or "-h".
TCommandLine ParseCommandLine(const QStringList &arguments);

// The options, as `vuridev --help` prints them.
QString CommandLineHelp();
