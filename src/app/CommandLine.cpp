/*
 * Turns the argument list into a TCommandLine in one pass that stops at the first error. TakeValue
 * tells by its result whether the argument was its option, and by the error text whether the value
 * was usable. Nothing is printed here; acting on Help and Error is left to the caller.
 */
#include "app/CommandLine.h"

namespace {

// Takes the value of option `name` from arguments[i] ("--name=VALUE") or
// from the next argument ("--name VALUE"); false when arguments[i] is not
// the option.
bool TakeValue(const QStringList &arguments, qsizetype &i, const QString &name, QString &value,
               QString &error)
{
    const QString &argument = arguments.at(i);
    const QString option = QStringLiteral("--") + name;
    // For "--serie=Alpen" the option is 7 characters long, so the value starts at index 8;
    // "--serien" matches neither form.
    if (argument.startsWith(option + QLatin1Char('='))) {
        value = argument.mid(option.size() + 1);
    } else if (argument == option) {
        // Still returns true, since the option was recognised; false would let the caller replace
        // this message with the one for an unknown option.
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("Die Option %1 erwartet einen Wert.").arg(option);
            return true;
        }
        // Moves the caller's index as well, so its loop does not read the value as an option.
        value = arguments.at(++i);
    } else {
        return false;
    }
    // Also catches "--serie=" and values of blanks only; other values keep their blanks.
    if (value.trimmed().isEmpty())
        error = QStringLiteral("Die Option %1 erwartet einen Wert.").arg(option);
    return true;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList &arguments)
{
    TCommandLine line;
    for (qsizetype i = 0; i < arguments.size() && line.Error.isEmpty(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            line.Help = true;
        else if (!TakeValue(arguments, i, QStringLiteral("serie"), line.Series, line.Error) &&
                 !TakeValue(arguments, i, QStringLiteral("bildschirm"), line.Screen, line.Error))
            line.Error = QStringLiteral("Unbekannte Option: %1").arg(argument);
    }
    return line;
}

QString CommandLineHelp()
{
    return QStringLiteral(
        "Aufruf: vuridev [Optionen]\n"
        "\n"
        "Zeigt Bilderserien als Diaschau.\n"
        "\n"
        "Optionen:\n"
        "  --serie NAME        zeigt die Serie NAME des Bilderordners (oder den Ordner\n"
        "                      NAME) sofort als Diaschau, ohne das Hauptfenster;\n"
        "                      Esc beendet das Programm\n"
        "  --bildschirm NAME   zeigt die Diaschau auf dem Bildschirm NAME (etwa HDMI-1)\n"
        "                      oder mit der Nummer NAME (1 ist der erste)\n"
        "  -h, --help          zeigt diese Hilfe\n");
}
