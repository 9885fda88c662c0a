/*
 * Holds the command line as data: one constant table of commands and one of options. A command's
 * row gives its name, operand names, accepted options, usage line, help lines and the function
 * that runs it. runCommand() finds the row by name, turns an operand named PORTA into an
 * open-ready port in the RunContext, except for the commands of the board list, and calls the
 * row's function, whose result becomes the exit status. The functions keep no state; they only
 * pick the operands, flags and context that the real command needs. The tables are tied by option
 * names, which have to be spelled alike in both.
 */
#include "boardcommands.h"
#include "boardlistcommands.h"
#include "filecommands.h"
#include "historycommands.h"
#include "invocation.h"
#include "sheetcommand.h"

// The commands and the options of the command line, with what each command runs.

namespace colvetra::cli {

namespace {

// The options of a command that reaches a board, with those for a PORTA that is a network
// address.
QStringList boardOptions(QStringList own)
{
    // The list is taken by value, so appending changes only this copy. For read, {output} becomes
    // output, ca, cert, key, insecure; for write, the empty list becomes just the last four.
    return own << QStringLiteral("ca") << QStringLiteral("cert") << QStringLiteral("key")
               << QStringLiteral("insecure");
}

// The options of a command that keeps a board's files and note.
QStringList boardFileOptions(QStringList own)
{
    // The insecure option comes along from boardOptions(): for a kept board it is stored as the
    // board's own consent to a plain connection, see applyOptions() in boardlistcommands.cpp.
    return boardOptions(own) << QStringLiteral("note");
}

} // namespace

// The table is built on the first call and lives until the process ends, so a pointer to a row
// stays good while its command runs. Some spellings here steer cli.cpp: an operand called exactly
// PORTA is resolved before the command runs, a name that starts with "boards" is exempt from that,
// "sheet" gets a QGuiApplication, and "diff" reports lost output with status 2. Changing such a
// name without changing cli.cpp alters the behaviour, not just the help.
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
             // The port comes from the context, not from the operand: after resolving, the operand
             // holds only the port's text, while context.port is the whole ResolvedPort that the
             // board commands take.
             return readBoard(context.port, invocation.outputFile, context.timing);
         }},
        {QStringLiteral("write"),
         {QStringLiteral("ARQUIVO.bk"), QStringLiteral("PORTA")},
         boardOptions({}),
         QStringLiteral("write ARQUIVO.bk PORTA"),
         {QStringLiteral("grava o arquivo na placa (com cópia de"),
          QStringLiteral("segurança do que ela tinha) e confere")},
         [](const Invocation &invocation, const RunContext &context) {
             // PORTA is the second operand here. runCommand() finds it by its position in the
             // row's operand list (index 1), so operand 0 is still the file as typed.
             return writeBoard(invocation.operands.at(0), context.port, context.timing);
         }},
        {QStringLiteral("show"),
         {QStringLiteral("ARQUIVO.bk")},
         {QStringLiteral("json")},
         QStringLiteral("show ARQUIVO.bk [--json]"),
         {QStringLiteral("mostra as configurações do arquivo (ou da"),
          QStringLiteral("entrada PLACA@N do histórico)")},
         [](const Invocation &invocation, const RunContext &) {
             // Without a PORTA in the row, runCommand() passes a context whose port is a default
             // ResolvedPort, so a function of such a row must not use context.port.
             return showFile(invocation.operands.at(0), invocation.json);
         }},
        {QStringLiteral("diff"),
         {QStringLiteral("A"), QStringLiteral("B")},
         boardOptions({QStringLiteral("json")}),
         QStringLiteral("diff A B [--json]"),
         {QStringLiteral("mostra as configurações que diferem entre"),
          QStringLiteral("dois arquivos .bk, ou um arquivo e a placa"),
          QStringLiteral("numa PORTA (lida, nada é gravado)")},
         [](const Invocation &invocation, const RunContext &context) {
             // The operands are named A and B because either may be a file; under the name PORTA,
             // runCommand() would resolve a file as if it were a port. They arrive as typed, and
             // diffSettings() gets context.remote so it can resolve the one that is a port itself.
             return diffSettings(invocation.operands.at(0), invocation.operands.at(1),
                                 invocation.json, context.timing, context.remote);
         }},
        {QStringLiteral("history"),
         {QStringLiteral("PLACA")},
         {QStringLiteral("json")},
         QStringLiteral("history PLACA [--json]"),
         {QStringLiteral("lista as leituras e gravações guardadas da placa"),
          QStringLiteral("(ou porta), da mais nova (@1) à mais antiga")},
         [](const Invocation &invocation, const RunContext &) {
             // The operand is PLACA and not PORTA so that it stays as typed. Resolving would
             // replace a board's name by its port, and the history of a listed board is kept under
             // its name.
             return listHistory(invocation.operands.at(0), invocation.json);
         }},
        {QStringLiteral("console"),
         {QStringLiteral("PORTA")},
         boardOptions(
             {QStringLiteral("log"), QStringLiteral("reconnect"), QStringLiteral("timestamps")}),
         QStringLiteral("console PORTA [--log ARQUIVO] [--reconnect] [--timestamps]"),
         {QStringLiteral("mostra a saída de depuração da placa"),
          QStringLiteral("(115200 baud) até Ctrl+C")},
         [](const Invocation &invocation, const RunContext &context) {
             // The timestamps and reconnect flags are independent of each other and of the log
             // file; all three reach runConsole() unchecked against one another.
             return runConsole(context.port, invocation.logFile, invocation.reconnect,
                               invocation.timestamps, context.timing);
         }},
        {QStringLiteral("sheet"),
         {QStringLiteral("ORIGEM")},
         boardOptions({QStringLiteral("output"), QStringLiteral("show-password")}),
         QStringLiteral("sheet ORIGEM -o FOLHA [--show-password]"),
         {QStringLiteral("faz a folha das configurações de um"),
          QStringLiteral("arquivo .bk ou da placa numa PORTA (lida,"),
          QStringLiteral("nada é gravado): FOLHA termina em .pdf,"),
          QStringLiteral(".csv ou .html")},
         [](const Invocation &invocation, const RunContext &context) {
             // As with diff, ORIGEM may be a file or a port, so it is passed on unresolved
             // together with the remote options, which makeSheet() needs if it has to read a
             // board.
             return makeSheet(invocation.operands.at(0), invocation.outputFile,
                              invocation.showPassword, context.timing, context.remote);
         }},
        {QStringLiteral("boards"),
         {},
         {QStringLiteral("json")},
         QStringLiteral("boards [--json]"),
         {QStringLiteral("lista as repetidoras: nome, porta, autoridade,"),
          QStringLiteral("certificado, chave e nota")},
         [](const Invocation &invocation, const RunContext &) {
             // This name is also the prefix of the three rows below. That prefix keeps the PORTA
             // of "boards add" as typed, since it is what the new board stores.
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
    // The rows that change the list pass the whole invocation, because applyOptions() reads many
    // of its fields. For "boards edit" the port and the new name are options, not operands: left
    // out, they are empty and editBoard() keeps the old value.
    return table;
}

// A row holds the option's names, the name of its value and its help lines. An empty value name
// marks a plain switch, such as json; "ARQUIVO" marks an option followed by a value. Where there
// is a short name it comes first, but the command rows refer to the long one: read lists "output",
// not "o". An option added here also has to be listed in the row of each command that accepts it.
const QList<Option> &options()
{
    static const QList<Option> table = {
        {{QStringLiteral("h"), QStringLiteral("help")}, {}, {QStringLiteral("mostra este texto")}},
        {{QStringLiteral("v"), QStringLiteral("version")}, {}, {QStringLiteral("mostra a versão")}},
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("ARQUIVO.bk"),
         {QStringLiteral("(read) salva as configurações lidas (arquivo novo ou"),
          QStringLiteral("comum, legível só pelo usuário); (sheet) a folha")}},
        {{QStringLiteral("show-password")},
         {},
         {QStringLiteral("(sheet) mostra a senha DTMF na folha (sem ela, ****)")}},
        {{QStringLiteral("json")},
         {},
         {QStringLiteral("(show, diff, history) em JSON, com chaves fixas")}},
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
         {QStringLiteral("(read, write, diff, console) autoridade certificadora"),
          QStringLiteral("(PEM) que assina o certificado do servidor, além das do"),
          QStringLiteral("sistema")}},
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
