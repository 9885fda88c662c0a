#include "configfile.h"

#include "record.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvetra::configfile {

namespace {

bool isBase64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// A file saved as UTF-16 is read as text first, so that each character counts once: its
// bytes on their own could pass for Base64 letters.
QByteArray asText(const QByteArray &content)
{
    const bool littleEndian = content.startsWith("\xff\xfe");
    const bool bigEndian = content.startsWith("\xfe\xff");
    if (!littleEndian && !bigEndian)
        return content;
    const QByteArray body = content.mid(2);
    QString text;
    text.reserve(body.size() / 2);
    for (int i = 0; i + 1 < body.size(); i += 2) {
        const uchar first = uchar(body[i]);
        const uchar second = uchar(body[i + 1]);
        text += QChar(littleEndian ? ushort(first | second << 8) : ushort(second | first << 8));
    }
    return text.toUtf8();
}

// Why a file could not be opened or read, in the user's words; Qt's text may be missing.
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
        return QString::fromLocal8Bit(std::strerror(code));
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

QByteArray decodeLenient(const QByteArray &text)
{
    QByteArray data;
    data.reserve(text.size());
    bool padded = false;
    for (char c : text) {
        if (c == '=') {
            padded = true;
            break;
        }
        if (isBase64(c))
            data += c;
    }
    if (data.size() < 4)
        throw Error(QStringLiteral("Invalid stream operation"));

    const int rest = data.size() % 4;
    if (!padded || rest == 1) {
        // Without padding a short last group is not data; a single character never is.
        data.chop(rest);
    } else if (rest > 0) {
        data += QByteArray(4 - rest, '=');
    }
    const auto result = QByteArray::fromBase64Encoding(
        data, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw Error(QStringLiteral("Invalid stream operation"));
    return result.decoded;
}

QByteArray encode(const QByteArray &record)
{
    return record.toBase64(QByteArray::Base64Encoding);
}

QByteArray decodeFile(const QByteArray &content, const QString &path)
{
    const QByteArray record = decodeLenient(asText(content));
    if (record.size() < record::kLength) {
        throw Error(
            QStringLiteral("O arquivo \"%1\" não contém uma configuração completa: tem "
                           "%2 dos %3 caracteres.")
                .arg(path, QString::number(record.size()), QString::number(record::kLength)));
    }
    return record;
}

QByteArray read(const QString &path)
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
    QByteArray content(int(kReadLimit + 1), Qt::Uninitialized);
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
    if (total > kReadLimit) {
        throw refuse(QStringLiteral("passa de %1 KiB, grande demais para uma configuração (um "
                                    "arquivo de configuração tem 78 bytes)")
                         .arg(kReadLimit / 1024));
    }
    content.truncate(int(total));
    return decodeFile(content, path);
}

void write(const QString &path, const QByteArray &record, safefile::Access access)
{
    safefile::write(path, encode(record) + "\r\n", access);
}

} // namespace colvetra::configfile
