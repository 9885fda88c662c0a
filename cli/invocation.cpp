#include "invocation.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>

namespace colvetra::cli {

namespace {

// The options of a command that reaches a board, with those for a PORTA that is a network
// address.
QStringList boardOptions(QStringList own)
{
    return own << QStringLiteral("ca") << QStringLiteral("cert") << QStringLiteral("key")
               << QStringLiteral("insecure");
}

const Command *findCommand(const QString &name)
{
    for (const Command &command : commands()) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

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
        return QStringLiteral("opção desconhecida: %1%2")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    const QRegularExpressionMatch quoted =
        QRegularExpression(QStringLiteral("'([^']*)'")).match(parser.errorText());
    if (quoted.hasMatch())
        return QStringLiteral("falta o valor da opção %1").arg(quoted.captured(1));
    return QStringLiteral("argumentos inválidos (%1)").arg(parser.errorText());
}

bool looksLikeConfigFile(const QString &argument)
{
    return argument.endsWith(QLatin1String(".bk"), Qt::CaseInsensitive) ||
           QFileInfo(argument).isFile();
}

} // namespace

const QList<Command> &commands()
{
    static const QList<Command> table = {
        {QStringLiteral("ports"),
         {},
         {},
         QStringLiteral("ports"),
         {QStringLiteral("lista as portas seriais")}},
        {QStringLiteral("read"),
         {QStringLiteral("PORTA")},
         boardOptions({QStringLiteral("output")}),
         QStringLiteral("read PORTA [-o ARQUIVO.bk]"),
         {QStringLiteral("lê a placa, mostra as configurações e,"),
          QStringLiteral("com -o, salva-as no arquivo")}},
        {QStringLiteral("write"),
         {QStringLiteral("ARQUIVO.bk"), QStringLiteral("PORTA")},
         boardOptions({}),
         QStringLiteral("write ARQUIVO.bk PORTA"),
         {QStringLiteral("grava o arquivo na placa (com cópia de"),
          QStringLiteral("segurança do que ela tinha) e confere")}},
        {QStringLiteral("show"),
         {QStringLiteral("ARQUIVO.bk")},
         {QStringLiteral("json")},
         QStringLiteral("show ARQUIVO.bk [--json]"),
         {QStringLiteral("mostra as configurações do arquivo")}},
        {QStringLiteral("diff"),
         {QStringLiteral("A.bk"), QStringLiteral("B.bk")},
         {},
         QStringLiteral("diff A.bk B.bk"),
         {QStringLiteral("mostra as configurações que diferem")}},
        {QStringLiteral("console"),
         {QStringLiteral("PORTA")},
         boardOptions(
             {QStringLiteral("log"), QStringLiteral("reconnect"), QStringLiteral("timestamps")}),
         QStringLiteral("console PORTA [--log ARQUIVO] [--reconnect] [--timestamps]"),
         {QStringLiteral("mostra a saída de depuração da placa"),
          QStringLiteral("(115200 baud) até Ctrl+C")}},
    };
    return table;
}

Invocation parseArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("ARQUIVO"));
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption log(QStringLiteral("log"), QString(), QStringLiteral("ARQUIVO"));
    const QCommandLineOption reconnect(QStringLiteral("reconnect"), QString());
    const QCommandLineOption timestamps(QStringLiteral("timestamps"), QString());
    // How a PORTA that is a network address connects (see RemoteOptions).
    const QCommandLineOption ca(QStringLiteral("ca"), QString(), QStringLiteral("ARQUIVO"));
    const QCommandLineOption cert(QStringLiteral("cert"), QString(), QStringLiteral("ARQUIVO"));
    const QCommandLineOption key(QStringLiteral("key"), QString(), QStringLiteral("ARQUIVO"));
    const QCommandLineOption insecure(QStringLiteral("insecure"), QString());
    parser.addOptions(
        {help, version, output, json, log, reconnect, timestamps, ca, cert, key, insecure});

    if (!parser.parse(arguments))
        return usageError(parseError(parser));
    if (parser.isSet(help))
        return withMode(Invocation::Mode::Help);
    if (parser.isSet(version))
        return withMode(Invocation::Mode::Version);

    // The command options given, by their long names.
    QStringList given;
    for (const QCommandLineOption *option :
         {&output, &json, &log, &reconnect, &timestamps, &ca, &cert, &key, &insecure}) {
        if (parser.isSet(*option))
            given << option->names().last();
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        if (!given.isEmpty())
            return usageError(
                QStringLiteral("a opção --%1 precisa de um comando").arg(given.first()));
        return Invocation(); // the window
    }

    const QString name = positional.takeFirst();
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

    if (positional.size() < spec->operands.size()) {
        return usageError(QStringLiteral("%1: falta o argumento %2")
                              .arg(name, spec->operands.at(positional.size())));
    }
    if (positional.size() > spec->operands.size()) {
        return usageError(QStringLiteral("%1: argumento a mais: %2")
                              .arg(name, positional.at(spec->operands.size())));
    }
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
    invocation.outputFile = parser.value(output);
    invocation.logFile = parser.value(log);
    invocation.json = parser.isSet(json);
    invocation.reconnect = parser.isSet(reconnect);
    invocation.timestamps = parser.isSet(timestamps);
    if (parser.isSet(output) && invocation.outputFile.isEmpty())
        return usageError(QStringLiteral("%1: --output vazio").arg(name));
    if (parser.isSet(log) && invocation.logFile.isEmpty())
        return usageError(QStringLiteral("%1: --log vazio").arg(name));
    invocation.caFile = parser.value(ca);
    invocation.certFile = parser.value(cert);
    invocation.keyFile = parser.value(key);
    invocation.insecure = parser.isSet(insecure);
    for (const QCommandLineOption *option : {&ca, &cert, &key}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return usageError(QStringLiteral("%1: --%2 vazio").arg(name, option->names().last()));
    }
    if (parser.isSet(key) && !parser.isSet(cert))
        return usageError(QStringLiteral("%1: --key precisa de --cert").arg(name));
    return invocation;
}

QString usageText()
{
    // Each command's synopsis, its description beside it from this column on (under it when
    // the synopsis is longer).
    constexpr int kColumn = 38;
    const QString prefix = QStringLiteral("  colvetra ");
    QString lines;
    for (const Command &command : commands()) {
        QString line = prefix + command.synopsis;
        for (const QString &text : command.description) {
            if (line.size() >= kColumn) {
                lines += line + QLatin1Char('\n');
                line.clear();
            }
            lines += line.leftJustified(kColumn) + text + QLatin1Char('\n');
            line.clear();
        }
    }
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
               "\n"
               "Opções:\n"
               "  -h, --help               mostra este texto\n"
               "  -v, --version            mostra a versão\n"
               "  -o, --output ARQUIVO.bk  (read) salva as configurações lidas (arquivo novo ou\n"
               "                           comum, legível só pelo usuário)\n"
               "  --json                   (show) em JSON, com chaves fixas\n"
               "  --log ARQUIVO            (console) acrescenta a saída ao fim do arquivo (um\n"
               "                           novo é criado legível só pelo usuário)\n"
               "  --reconnect              (console) se a porta cair, espera por ela e reabre-a a\n"
               "                           cada segundo, sem reiniciar a placa (só Ctrl+C "
               "termina);\n"
               "                           os avisos vão para a saída de erros, a saída padrão e "
               "o\n"
               "                           --log ficam só com o que a placa enviou. Sem ela, a\n"
               "                           porta perdida termina com 1\n"
               "  --timestamps             (console) põe antes de cada linha a hora em que o\n"
               "                           primeiro byte dela foi lido (14:25:01.123), também no\n"
               "                           --log\n"
               "  --ca ARQUIVO             (read, write, console) autoridade certificadora (PEM)\n"
               "                           que assina o certificado do servidor, além das do "
               "sistema\n"
               "  --cert ARQUIVO           certificado do cliente (PEM), se o servidor pedir um\n"
               "  --key ARQUIVO            chave do certificado do cliente (PEM, sem senha)\n"
               "  --insecure               permite rfc2217:// sem criptografia fora deste "
               "computador\n"
               "                           (a senha DTMF passa pela rede sem proteção)\n"
               "\n"
               "Saída: 0 deu certo; 1 a placa, a porta ou o arquivo falhou; 2 uso incorreto.\n"
               "diff: 0 iguais, 1 diferentes, 2 não foi possível comparar.\n");
}

QString versionText()
{
    return QStringLiteral("colvetra " COLVETRA_VERSION "\n");
}

} // namespace colvetra::cli
