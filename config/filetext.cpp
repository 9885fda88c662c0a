/*
 * Builds the Portuguese sentences that tell the user why a file could not be read or written.
 * text() turns a cause into a short phrase, systemError() makes one from a bare number, and the
 * three refusal functions set such a phrase after the path in a full sentence. The phrases start
 * in lower case and carry no final period, because the sentence templates supply the colon before
 * them and the period after.
 */
#include "filetext.h"

#include "nativename.h"

namespace colvetra::filetext {

QString text(Cause cause)
{
    // There is no default case, so a compiler that checks enum switches can point out a new Cause
    // without a phrase.
    switch (cause) {
    case Cause::Missing:
        return QStringLiteral("o arquivo não existe");
    case Cause::FolderMissing:
        return QStringLiteral("a pasta não existe");
    case Cause::FileFolderMissing:
        return QStringLiteral("a pasta do arquivo não existe");
    case Cause::NoReadPermission:
        return QStringLiteral("sem permissão para ler o arquivo");
    case Cause::NoWritePermission:
        return QStringLiteral("sem permissão para gravar neste local");
    case Cause::InUse:
        return QStringLiteral("o arquivo está em uso por outro programa");
    case Cause::NameTooLong:
        return QStringLiteral("o nome do arquivo é longo demais");
    case Cause::InvalidName:
        return QStringLiteral("o nome do arquivo não é válido");
    case Cause::LinkLoop:
        return QStringLiteral("o caminho tem ligações simbólicas em ciclo");
    case Cause::NotAFolder:
        return QStringLiteral("parte do caminho não é uma pasta");
    case Cause::IsFolder:
        return QStringLiteral("o nome escolhido é de uma pasta");
    case Cause::Folder:
        return QStringLiteral("é uma pasta, não um arquivo");
    case Cause::Pipe:
        return QStringLiteral("é um pipe, não um arquivo comum");
    case Cause::Fifo:
        return QStringLiteral("é um pipe (FIFO), não um arquivo comum");
    case Cause::Device:
        return QStringLiteral("é um dispositivo, não um arquivo comum");
    case Cause::Socket:
        return QStringLiteral("é um socket, não um arquivo comum");
    case Cause::NotRegular:
        return QStringLiteral("não é um arquivo comum");
    case Cause::DiskFull:
        return QStringLiteral("o disco está cheio (não há espaço livre para gravar)");
    case Cause::TooLarge:
        return QStringLiteral("o arquivo passaria do tamanho máximo permitido");
    case Cause::ReadOnlyFileSystem:
        return QStringLiteral("o sistema de arquivos é somente leitura");
    case Cause::ReadOnlyDisk:
        return QStringLiteral("o disco é somente leitura");
    case Cause::IoError:
        return QStringLiteral("erro de entrada e saída no disco");
    case Cause::SystemFile:
        return QStringLiteral("é um arquivo do sistema (como os de /proc e /sys), não um arquivo "
                              "comum");
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return QString();
}

QString systemError(long code)
{
    return QStringLiteral("erro %1 do sistema").arg(code);
}

QString readRefusal(const QString &path, const QString &why)
{
    // Both values go into one arg() call, which fills the markers in a single pass: a file name
    // containing "%2" stays as it is, where chained calls would put the reason inside it. shown()
    // turns a byte that is not valid UTF-8 into readable text, such as "\xe9".
    return QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.")
        .arg(nativename::shown(path), why);
}

QString writeRefusal(const QString &path, const QString &why)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.")
        .arg(nativename::shown(path), why);
}

QString writeTargetRefusal(const QString &path, const QString &why)
{
    // The advice follows the period after %2, so the reason must not bring its own.
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2. Nada foi gravado; "
                          "escolha um arquivo comum ou um nome novo.")
        .arg(nativename::shown(path), why);
}

} // namespace colvetra::filetext
