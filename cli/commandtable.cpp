#include "boardcommands.h"
#include "boardlistcommands.h"
#include "filecommands.h"
#include "invocation.h"

// The commands and the options of the command line, with what each command runs.

namespace colvetra::cli {

namespace {

// The options of a command that reaches a board, with those for a PORTA that is a network
// address.
QStringList boardOptions(QStringList own)
{
    return own << QStringLiteral("ca") << QStringLiteral("cert") << QStringLiteral("key")
               << QStringLiteral("insecure");
}

// The options of a command that keeps a board's files and note.
QStringList boardFileOptions(QStringList own)
{
    return boardOptions(own) << QStringLiteral("note");
}

} // namespace

const QList<Command> &commands()
{
    static const QList<Command> table = {
        {QStringLiteral("ports"),
         {},
         {},
         QStringLiteral("ports"),
         {QStringLiteral("lista as portas seriais")},
         [](const Invocation &, const RunContext &) { return listPorts(); }},
        {QStringLiteral("read"),
         {QStringLiteral("PORTA")},
         boardOptions({QStringLiteral("output")}),
         QStringLiteral("read PORTA [-o ARQUIVO.bk]"),
         {QStringLiteral("lê a placa, mostra as configurações e,"),
          QStringLiteral("com -o, salva-as no arquivo")},
         [](const Invocation &invocation, const RunContext &context) {
             return readBoard(invocation.operands.at(0), invocation.outputFile, context.timing,
                              context.remote);
         }},
        {QStringLiteral("write"),
         {QStringLiteral("ARQUIVO.bk"), QStringLiteral("PORTA")},
         boardOptions({}),
         QStringLiteral("write ARQUIVO.bk PORTA"),
         {QStringLiteral("grava o arquivo na placa (com cópia de"),
          QStringLiteral("segurança do que ela tinha) e confere")},
         [](const Invocation &invocation, const RunContext &context) {
             return writeBoard(invocation.operands.at(0), invocation.operands.at(1), context.timing,
                               context.remote);
         }},
        {QStringLiteral("show"),
         {QStringLiteral("ARQUIVO.bk")},
         {QStringLiteral("json")},
         QStringLiteral("show ARQUIVO.bk [--json]"),
         {QStringLiteral("mostra as configurações do arquivo")},
         [](const Invocation &invocation, const RunContext &) {
             return showFile(invocation.operands.at(0), invocation.json);
         }},
        {QStringLiteral("diff"),
         {QStringLiteral("A.bk"), QStringLiteral("B.bk")},
         {},
         QStringLiteral("diff A.bk B.bk"),
         {QStringLiteral("mostra as configurações que diferem")},
         [](const Invocation &invocation, const RunContext &) {
             return diffFiles(invocation.operands.at(0), invocation.operands.at(1));
         }},
        {QStringLiteral("console"),
         {QStringLiteral("PORTA")},
         boardOptions(
             {QStringLiteral("log"), QStringLiteral("reconnect"), QStringLiteral("timestamps")}),
         QStringLiteral("console PORTA [--log ARQUIVO] [--reconnect] [--timestamps]"),
         {QStringLiteral("mostra a saída de depuração da placa"),
          QStringLiteral("(115200 baud) até Ctrl+C")},
         [](const Invocation &invocation, const RunContext &context) {
             return runConsole(invocation.operands.at(0), invocation.logFile, invocation.reconnect,
                               invocation.timestamps, context.timing, context.remote);
         }},
        {QStringLiteral("boards"),
         {},
         {QStringLiteral("json")},
         QStringLiteral("boards [--json]"),
         {QStringLiteral("lista as repetidoras: nome, porta, autoridade,"),
          QStringLiteral("certificado, chave e nota")},
         [](const Invocation &invocation, const RunContext &) {
             return listBoards(invocation.json);
         }},
        {QStringLiteral("boards add"),
         {QStringLiteral("NOME"), QStringLiteral("PORTA")},
         boardFileOptions({}),
         QStringLiteral("boards add NOME PORTA [--ca ARQUIVO] [--cert ARQUIVO] [--key ARQUIVO] "
                        "[--note TEXTO]"),
         {QStringLiteral("põe uma repetidora na lista")},
         [](const Invocation &invocation, const RunContext &) { return addBoard(invocation); }},
        {QStringLiteral("boards edit"),
         {QStringLiteral("NOME")},
         boardFileOptions({QStringLiteral("port"), QStringLiteral("rename")}),
         QStringLiteral("boards edit NOME [--rename NOVO] [--port PORTA] [--ca ARQUIVO] "
                        "[--cert ARQUIVO] [--key ARQUIVO] [--note TEXTO]"),
         {QStringLiteral("muda o que se der da repetidora")},
         [](const Invocation &invocation, const RunContext &) { return editBoard(invocation); }},
        {QStringLiteral("boards remove"),
         {QStringLiteral("NOME")},
         {},
         QStringLiteral("boards remove NOME"),
         {QStringLiteral("tira a repetidora da lista")},
         [](const Invocation &invocation, const RunContext &) { return removeBoard(invocation); }},
    };
    return table;
}

const QList<Option> &options()
{
    static const QList<Option> table = {
        {{QStringLiteral("h"), QStringLiteral("help")}, {}, {QStringLiteral("mostra este texto")}},
        {{QStringLiteral("v"), QStringLiteral("version")}, {}, {QStringLiteral("mostra a versão")}},
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("ARQUIVO.bk"),
         {QStringLiteral("(read) salva as configurações lidas (arquivo novo ou"),
          QStringLiteral("comum, legível só pelo usuário)")}},
        {{QStringLiteral("json")}, {}, {QStringLiteral("(show) em JSON, com chaves fixas")}},
        {{QStringLiteral("log")},
         QStringLiteral("ARQUIVO"),
         {QStringLiteral("(console) acrescenta a saída ao fim do arquivo (um"),
          QStringLiteral("novo é criado legível só pelo usuário)")}},
        {{QStringLiteral("reconnect")},
         {},
         {QStringLiteral("(console) se a porta cair, espera por ela e reabre-a a"),
          QStringLiteral("cada segundo, sem reiniciar a placa (só Ctrl+C termina);"),
          QStringLiteral("os avisos vão para a saída de erros, a saída padrão e o"),
          QStringLiteral("--log ficam só com o que a placa enviou. Sem ela, a"),
          QStringLiteral("porta perdida termina com 1")}},
        {{QStringLiteral("timestamps")},
         {},
         {QStringLiteral("(console) põe antes de cada linha a hora em que o"),
          QStringLiteral("primeiro byte dela foi lido (14:25:01.123), também no"),
          QStringLiteral("--log")}},
        {{QStringLiteral("ca")},
         QStringLiteral("ARQUIVO"),
         {QStringLiteral("(read, write, console) autoridade certificadora (PEM)"),
          QStringLiteral("que assina o certificado do servidor, além das do sistema")}},
        {{QStringLiteral("cert")},
         QStringLiteral("ARQUIVO"),
         {QStringLiteral("certificado do cliente (PEM), se o servidor pedir um")}},
        {{QStringLiteral("key")},
         QStringLiteral("ARQUIVO"),
         {QStringLiteral("chave do certificado do cliente (PEM, sem senha)")}},
        {{QStringLiteral("insecure")},
         {},
         {QStringLiteral("permite rfc2217:// sem criptografia fora deste computador"),
          QStringLiteral("(a senha DTMF passa pela rede sem proteção)")}},
        {{QStringLiteral("note")},
         QStringLiteral("TEXTO"),
         {QStringLiteral("(boards add, edit) nota livre da repetidora: local,"),
          QStringLiteral("contato (vazia apaga a nota)")}},
        {{QStringLiteral("port")},
         QStringLiteral("PORTA"),
         {QStringLiteral("(boards edit) a nova porta da repetidora")}},
        {{QStringLiteral("rename")},
         QStringLiteral("NOVO"),
         {QStringLiteral("(boards edit) o novo nome da repetidora")}},
    };
    return table;
}

} // namespace colvetra::cli
