/*
 * Plays the board's side of the exchange as plain state, with no I/O of its own: output is either
 * returned or handed to a callback. bootOutput() places the stored record among fixed lines, while
 * receive() switches between waiting for "[" and collecting a record. Both work on the same record
 * field, so a record stored by receive() appears in the next boot output.
 */
#include "boardcore.h"

#include "record.h"

#include <QString>

namespace colvetra {

namespace {

// The boot lines other than the record, noise and acknowledgement, in order.
const char *const kBootLines[] = {
    "COLVETRA 1 - controladora de repetidora",
    "Versao do firmware 1.0",
    "Memoria: configuracao carregada",
    "Radios: RX, TX e LINK",
    "Temporizadores iniciados",
    "Pronto.",
};
constexpr int kBootLineCount = int(sizeof kBootLines / sizeof kBootLines[0]);

QByteArray acknowledgement(bool lowerCase)
{
    return lowerCase ? "rxcfgok" : "RXCfgOK";
}

} // namespace

QByteArray BoardCore::defaultRecord()
{
    // The build's password comes from CMake, as the window's does.
    return record::build(record::defaults(QString::fromUtf8(COLVETRA_DEFAULT_PASSWORD)));
}

bool BoardCore::isStorable(const QByteArray &bytes)
{
    if (bytes.size() != record::kLength)
        return false;
    for (char c : bytes) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

QByteArray BoardCore::bootOutput(const QList<QByteArray> &noise) const
{
    QList<QByteArray> lines;
    for (int i = 0; i < kBootLineCount; ++i)
        lines << QByteArray(kBootLines[i]);
    // Boot lines count from 1 and list positions from 0. Values out of range are clamped: 0 gives
    // the top and 99 the end, after the six fixed lines. Noise inserted at this same position
    // pushes the record further down.
    const int at = qBound(0, recordLine - 1, int(lines.size()));
    if (showsRecord)
        lines.insert(at, record);
    for (const QByteArray &line : noise)
        lines.insert(at, line);
    if (ackInBoot)
        lines << acknowledgement(lowerCaseAck);
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + "\r\n";
    return out;
}

void BoardCore::start()
{
    if (ackInBoot) {
        m_takingRecord = true;
        m_incoming.clear();
    }
}

void BoardCore::cancelRecord()
{
    m_takingRecord = false;
    m_incoming.clear();
}

void BoardCore::receive(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (m_takingRecord) {
            // While a record is being collected "[" is ordinary data, and the record may be spread
            // over several calls because its bytes wait in m_incoming.
            m_incoming += c;
            if (m_incoming.size() < record::kLength)
                continue;
            const QByteArray received = m_incoming;
            m_incoming.clear();
            m_takingRecord = false;
            const bool stored = isStorable(received) && store != Store::Ignore;
            if (stored) {
                record = received;
                if (store == Store::Damage) {
                    const record::Field &tot = record::field(record::Setting::Tot);
                    const int last = tot.offset + tot.width - 1;
                    // A final 3 becomes 4 and a final 9 becomes 0 with no carry, so the record
                    // keeps its length and still differs from the one received.
                    record[last] = record.at(last) == '9' ? '0' : char(record.at(last) + 1);
                }
            }
            if (taken)
                taken(received, stored);
        } else if (c == '[') {
            if (requested)
                requested();
            if (answers) {
                if (send)
                    send(acknowledgement(lowerCaseAck) + "\r\n");
                m_takingRecord = true;
                m_incoming.clear();
            }
        }
    }
}

} // namespace colvetra
