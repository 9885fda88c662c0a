#include "regularfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvetra::regularfile {

namespace {

// Why a file could not be opened or read, in the user's words.
QString readCause(int code)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("o arquivo não existe");
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão para ler o arquivo");
    case ENXIO:
        return QStringLiteral("não é um arquivo comum");
    case EISDIR:
        return QStringLiteral("é uma pasta, não um arquivo");
    case ENOTDIR:
        return QStringLiteral("parte do caminho não é uma pasta");
    case ENAMETOOLONG:
        return QStringLiteral("o nome do arquivo é longo demais");
    case ELOOP:
        return QStringLiteral("o caminho tem ligações simbólicas em ciclo");
    case EIO:
        return QStringLiteral("erro de entrada e saída no disco");
    default:
        return QStringLiteral("erro %1 do sistema").arg(code);
    }
}

QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("é uma pasta, não um arquivo");
    if (S_ISFIFO(mode))
        return QStringLiteral("é um pipe (FIFO), não um arquivo comum");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("é um dispositivo, não um arquivo comum");
    if (S_ISSOCK(mode))
        return QStringLiteral("é um socket, não um arquivo comum");
    return QStringLiteral("não é um arquivo comum");
}

// Closes the file however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

} // namespace

QByteArray read(const QString &path, qint64 limit, const QString &tooLarge)
{
    const auto refuse = [&path](const QString &why) {
        return Error(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.").arg(path, why));
    };
    // Without O_NONBLOCK a FIFO would wait for a writer for ever, on the window's thread.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw refuse(readCause(errno));
    const Descriptor closer{fd};

    // The open file itself is asked, so it cannot be swapped between the check and the read.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw refuse(readCause(errno));
    if (!S_ISREG(st.st_mode))
        throw refuse(notRegular(st.st_mode));

    // What is read is limited, not what the size says: /proc files report 0 and a file may grow.
    QByteArray content(qsizetype(limit + 1), Qt::Uninitialized);
    qint64 total = 0;
    while (total < content.size()) {
        const ssize_t got = ::read(fd, content.data() + total, size_t(content.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw refuse(readCause(errno));
        if (got == 0)
            break;
        total += got;
    }
    if (total > limit)
        throw refuse(tooLarge);
    content.truncate(qsizetype(total));
    return content;
}

void checkWriteTarget(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    throw Error(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2. Nada foi gravado; "
                               "escolha um arquivo comum ou um nome novo.")
                    .arg(path, notRegular(st.st_mode)));
}

QString writeCause(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("o disco está cheio (não há espaço livre para gravar)");
    case EFBIG:
        return QStringLiteral("o arquivo passaria do tamanho máximo permitido");
    case EROFS:
        return QStringLiteral("o sistema de arquivos é somente leitura");
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão para gravar neste local");
    case ENOENT:
        return QStringLiteral("a pasta não existe");
    case ENOTDIR:
        return QStringLiteral("parte do caminho não é uma pasta");
    case EISDIR:
        return QStringLiteral("o nome escolhido é de uma pasta");
    case ENAMETOOLONG:
        return QStringLiteral("o nome do arquivo é longo demais");
    case EIO:
        return QStringLiteral("erro de entrada e saída no disco");
    default:
        return QString();
    }
}

} // namespace colvetra::regularfile
