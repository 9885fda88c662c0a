/*
 * Turns the argument list into one Invocation and builds the --help and --version texts. Parsing
 * goes in stages: option syntax, help and version, the command's name, its operands and options
 * against its entry in the command table, and last the rules on values. The first failure returns
 * at once as a UsageError, so each stage can rely on those before it. Parser and help read the
 * same commands() and options() tables.
 */
#include "invocation.h"

#include "sheet.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>

namespace colvetra::cli {

namespace {

Invocation withMode(Invocation::Mode mode)
{
    Invocation invocation;
    invocation.mode = mode;
    return invocation;
}

Invocation usageError(const QString &text)
{
    Invocation invocation;
    invocation.mode = Invocation::Mode::UsageError;
    invocation.error = text;
    return invocation;
}

// Qt words its parse errors in English, naming the option between quotes.
QString parseError(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString name = unknown.first();
        // One letter takes one dash, a longer name two: "x" is shown as "-x", "foo" as "--foo".
        return QStringLiteral("opção desconhecida: %1%2")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    const QRegularExpressionMatch quoted =
        QRegularExpression(QStringLiteral("'([^']*)'")).match(parser.errorText());
    if (quoted.hasMatch())
        return QStringLiteral("falta o valor da opção %1").arg(quoted.captured(1));
    // Qt's own text is passed on when neither case above fits it.
    return QStringLiteral("argumentos inválidos (%1)").arg(parser.errorText());
}

} // namespace

bool looksLikeConfigFile(const QString &argument)
{
    // The ending is judged from the text alone, so a .bk file that does not exist still counts as
    // a file here; opening it is what fails later.
    return argument.endsWith(QLatin1String(".bk"), Qt::CaseInsensitive) ||
           QFileInfo(argument).isFile();
}

const Command *findCommand(const QString &name)
{
    // The match is exact, case included. The pointer returned goes into the table itself, not to a
    // copy.
    for (const Command &command : commands()) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

Invocation parseArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    for (const Option &option : options()) {
        // A value name is what makes the parser expect a value. The word "valor" is only a marker,
        // since --help is printed by optionLines().
        parser.addOption(
            QCommandLineOption(option.names, QString(),
                               option.valueName.isEmpty() ? QString() : QStringLiteral("valor")));
    }
    const QString help = QStringLiteral("help");
    const QString version = QStringLiteral("version");
    const auto value = [&parser](const char *name) { return parser.value(QLatin1String(name)); };
    const auto isSet = [&parser](const char *name) { return parser.isSet(QLatin1String(name)); };

    // parse() reports failure to the caller, where process() would print a message and end the
    // program, and it needs no application object.
    if (!parser.parse(arguments))
        return usageError(parseError(parser));
    // Asked before the command is checked, so "read --help" works without its operand. An unknown
    // option beside it has already been refused above.
    if (parser.isSet(help))
        return withMode(Invocation::Mode::Help);
    if (parser.isSet(version))
        return withMode(Invocation::Mode::Version);

    // The command options given, by their long names.
    QStringList given;
    // The last name is the long one, the form in which a command lists its options; isSet()
    // answers for it when the short one was typed too.
    for (const Option &option : options()) {
        const QString name = option.names.last();
        if (name != help && name != version && parser.isSet(name))
            given << name;
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        // An option alone is refused instead of quietly opening the window without it.
        if (!given.isEmpty())
            return usageError(
                QStringLiteral("a opção --%1 precisa de um comando").arg(given.first()));
        return Invocation(); // the window
    }

    // The two-word name is tried first: "boards add X" becomes the command "boards add" with X as
    // operand. When the pair is no command, the second word stays an operand of the first.
    QString name = positional.takeFirst();
    // An action of a command ("boards add") is a command of its own.
    if (!positional.isEmpty() && findCommand(name + QLatin1Char(' ') + positional.first()))
        name += QLatin1Char(' ') + positional.takeFirst();
    // Commands are looked up before files, so a file in the current folder that shares a command's
    // name does not hide the command.
    const Command *spec = findCommand(name);
    if (!spec) {
        // A lone file opens the window with it (the desktop passes the file double-clicked).
        if (positional.isEmpty() && given.isEmpty() && looksLikeConfigFile(name)) {
            Invocation invocation;
            invocation.windowFile = name;
            return invocation;
        }
        return usageError(QStringLiteral("comando desconhecido: %1").arg(name));
    }

    // The count given is also the index of the first operand missing: with one of two given, at(1)
    // names the second.
    if (positional.size() < spec->operands.size()) {
        return usageError(QStringLiteral("%1: falta o argumento %2")
                              .arg(name, spec->operands.at(positional.size())));
    }
    if (positional.size() > spec->operands.size()) {
        return usageError(QStringLiteral("%1: argumento a mais: %2")
                              .arg(name, positional.at(spec->operands.size())));
    }
    // The two checks above made the counts equal, so i is a valid index into the command's
    // operands as well.
    for (int i = 0; i < positional.size(); ++i) {
        if (positional.at(i).isEmpty())
            return usageError(QStringLiteral("%1: %2 vazio").arg(name, spec->operands.at(i)));
    }
    for (const QString &option : std::as_const(given)) {
        if (!spec->options.contains(option))
            return usageError(QStringLiteral("a opção --%1 não vale para %2").arg(option, name));
    }

    Invocation invocation;
    invocation.mode = Invocation::Mode::Command;
    invocation.command = name;
    invocation.operands = positional;
    // value() is empty for an option not given, so an empty field means "not given". That holds
    // because an empty value is refused below; the note is the exception, hence hasNote.
    invocation.outputFile = value("output");
    invocation.logFile = value("log");
    invocation.json = isSet("json");
    invocation.reconnect = isSet("reconnect");
    invocation.timestamps = isSet("timestamps");
    invocation.showPassword = isSet("show-password");
    invocation.caFile = value("ca");
    invocation.certFile = value("cert");
    invocation.keyFile = value("key");
    invocation.insecure = isSet("insecure");
    invocation.note = value("note");
    invocation.hasNote = isSet("note");
    invocation.port = value("port");
    invocation.newName = value("rename");
    // An option's value must not be empty.
    for (const Option &option : options()) {
        const QString name = option.names.last();
        // A note may be cleared.
        if (!option.valueName.isEmpty() && parser.isSet(name) && parser.value(name).isEmpty() &&
            name != QLatin1String("note"))
            return usageError(QStringLiteral("%1: --%2 vazio").arg(invocation.command, name));
    }
    // Only this direction is refused: --cert without --key passes.
    if (isSet("key") && !isSet("cert"))
        return usageError(QStringLiteral("%1: --key precisa de --cert").arg(name));
    // A sheet goes to a file, whose ending says its format.
    if (name == QLatin1String("sheet") && !isSet("output"))
        return usageError(QStringLiteral("sheet: falta -o FOLHA (.pdf, .csv ou .html)"));
    // By now -o is known to be present and not empty.
    if (name == QLatin1String("sheet") && !sheet::formatOf(invocation.outputFile))
        return usageError(QStringLiteral("sheet: ") + sheet::formatRefusal(invocation.outputFile));
    return invocation;
}

namespace {

// Each option's names and value, its help beside them from this column on.
QString optionLines()
{
    constexpr int kColumn = 27;
    QString lines;
    for (const Option &option : options()) {
        QStringList names;
        for (const QString &name : option.names)
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString line = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!option.valueName.isEmpty())
            line += QLatin1Char(' ') + option.valueName;
        for (const QString &text : option.help) {
            // leftJustified() pads but does not cut: {"o", "output"} with "ARQUIVO.bk" makes 25
            // characters and gets two blanks, while a line past the column pushes its help to the
            // right. Clearing the line leaves only blanks before the help lines that follow. An
            // option without help lines would not be printed.
            lines += line.leftJustified(kColumn) + text + QLatin1Char('\n');
            line.clear();
        }
    }
    return lines;
}

} // namespace

QString usageText()
{
    // Each command's synopsis, its description beside it from this column on (under it when
    // the synopsis is longer).
    constexpr int kColumn = 38;
    const QString prefix = QStringLiteral("  colvetra ");
    QString lines;
    for (const Command &command : commands()) {
        QString line = prefix + command.synopsis;
        // The prefix takes 11 characters, so a synopsis of up to 26 shares its line: "read PORTA
        // [-o ARQUIVO.bk]" ends at 37, leaving one blank. From 27 on it would touch the
        // description and gets a line of its own.
        for (const QString &text : command.description) {
            if (line.size() >= kColumn) {
                lines += line + QLatin1Char('\n');
                line.clear();
            }
            lines += line.leftJustified(kColumn) + text + QLatin1Char('\n');
            line.clear();
        }
    }
    // The rules for PORTA and the exit statuses are written out here, not taken from the tables,
    // so a change to either must be made in this text too.
    return QStringLiteral(
               "Uso:\n"
               "  colvetra                            abre a janela\n"
               "  colvetra ARQUIVO.bk                 abre a janela com o arquivo carregado\n") +
           lines +
           QStringLiteral(
               "\n"
               "PORTA é o nome que a janela mostra (ttyUSB0) ou o caminho completo "
               "(/dev/ttyUSB0),\n"
               "ou uma placa num servidor ser2net: rfc2217s://SERVIDOR:PORTA (com TLS) ou\n"
               "rfc2217://SERVIDOR:PORTA (sem criptografia; fora deste computador só com "
               "--insecure).\n"
               "PORTA também pode ser o NOME de uma repetidora da lista (colvetra boards): um "
               "nome não tem\n"
               "\"/\", \"\\\" nem \":\" e não é COM1, COM2...; um texto que é o nome de uma "
               "repetidora é\n"
               "ela (maiúsculas e minúsculas à parte), mesmo que também seja o nome de uma porta "
               "(ttyUSB0):\n"
               "a porta se escreve então com o caminho completo (/dev/ttyUSB0). A repetidora "
               "usa sua porta\n"
               "e seus arquivos TLS; --ca, --cert e --key dados no comando valem no lugar dos "
               "dela.\n"
               "\n"
               "Opções:\n") +
           optionLines() +
           QStringLiteral(
               "\n"
               "Saída: 0 deu certo; 1 a placa, a porta ou o arquivo falhou; 2 uso incorreto.\n"
               "diff: 0 iguais, 1 diferentes, 2 não foi possível comparar.\n");
}

QString versionText()
{
    // COLVETRA_VERSION must be a string literal, because it is joined to its neighbours at compile
    // time.
    return QStringLiteral("colvetra " COLVETRA_VERSION "\n");
}

} // namespace colvetra::cli
