/*
 * Makes the text the benchmarks stream; both functions start a generator from one fixed seed, so
 * runs can be compared.
 */
#include "boardtext.h"

#include <QRandomGenerator>
#include <iterator>

namespace colvetra::bench {

namespace {
constexpr quint32 kSeed = 115200;
}

QByteArray boardText(qsizetype size)
{
    static const char words[][12] = {"RX",    "TX",     "COR",  "PTT", "beacon", "CW",
                                     "tone",  "link",   "DTMF", "TOT", "cooler", "ok",
                                     "12.6V", "id=PY2", "rssi", "-87", "carga",  "pronta"};
    QRandomGenerator rng(kSeed);
    QByteArray text;
    text.reserve(size + 200);
    while (text.size() < size) {
        // The upper bound is exclusive, giving 20 to 120. Words are added until the line is long
        // enough, then it is cut to exactly this length, even inside a word.
        const int length = rng.bounded(20, 121);
        QByteArray line = QByteArray::number(rng.bounded(100000)) + ' ';
        while (line.size() < length) {
            line += words[rng.bounded(int(std::size(words)))];
            line += ' ';
        }
        line.truncate(length);
        text += line;
        text += rng.bounded(2) ? "\r\n" : "\n";
    }
    return text;
}

QByteArray garbledText(qsizetype size)
{
    QRandomGenerator rng(kSeed);
    QByteArray text(size, Qt::Uninitialized);
    // Starting at 0x20 keeps CR and LF out.
    for (char &c : text)
        c = char(rng.bounded(0x20, 0x100));
    return text;
}

} // namespace colvetra::bench
