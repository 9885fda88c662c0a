#include "nativename.h"

namespace colvetra::nativename {

namespace {

constexpr char16_t kEscapeBase = 0xdc00;

// Whether name[i] stands for a byte: a low surrogate in the range, not the second half of a
// character beyond U+FFFF.
bool isEscaped(const QString &name, qsizetype i)
{
    const char16_t c = name[i].unicode();
    return c >= 0xdc80 && c <= 0xdcff && (i == 0 || !name[i - 1].isHighSurrogate());
}

bool isContinuation(uchar byte)
{
    return (byte & 0xc0) == 0x80;
}

// How many bytes the valid UTF-8 sequence at bytes[at] takes, or 0 when it is none: overlong
// forms, surrogates and code points past U+10FFFF are not valid.
int sequenceLength(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return uchar(bytes[at + i]); };
    const uchar lead = byte(0);
    int length = 0;
    uchar low = 0x80, high = 0xbf; // the range the second byte may take
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // overlong below
        else if (lead == 0xed)
            high = 0x9f; // surrogates above
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
    }
    return length;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int length = sequenceLength(bytes, at);
        if (length == 0) {
            name += QChar(char16_t(kEscapeBase + uchar(bytes[at])));
            ++at;
        } else {
            name += QString::fromUtf8(bytes.constData() + at, length);
            at += length;
        }
    }
    return name;
}

QByteArray encode(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0; // the run of ordinary characters not yet encoded
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscaped(name, i))
            continue;
        bytes += QStringView(name).mid(start, i - start).toUtf8();
        bytes += char(name[i].unicode() - kEscapeBase);
        start = i + 1;
    }
    bytes += QStringView(name).mid(start).toUtf8();
    return bytes;
}

QByteArray folderOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : name.left(slash);
}

QString shown(const QString &name)
{
    QString text;
    text.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscaped(name, i))
            text += QStringLiteral("\\x%1").arg(name[i].unicode() - kEscapeBase, 2, 16,
                                                QLatin1Char('0'));
        else
            text += name[i];
    }
    return text;
}

} // namespace colvetra::nativename
