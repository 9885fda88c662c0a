/*
 * Converts board records from the settings into Board values and back, and applies changes to the
 * list under one set of rules. add(), replace() and remove() each reload first, so they work on
 * what another process saved, then look up or check, alter m_boards and pass the whole list to
 * store(). The checks come before the alteration, so a refused board leaves the list as the reload
 * made it. A reload rebuilds m_boards, so a pointer from find() must not be kept across one.
 */
#include "boardlist.h"

#include "error.h"

#include <QRegularExpression>

namespace colvetra {

namespace {

const QString kListName = QStringLiteral("repetidoras");

Board boardOf(const QVariantMap &item)
{
    // A key absent from the record gives an invalid QVariant, which reads as empty text or false,
    // so an incomplete record still converts.
    Board board;
    board.name = item.value(QStringLiteral("nome")).toString();
    board.port = item.value(QStringLiteral("porta")).toString();
    board.caFile = item.value(QStringLiteral("ca")).toString();
    board.certFile = item.value(QStringLiteral("cert")).toString();
    board.keyFile = item.value(QStringLiteral("chave")).toString();
    board.note = item.value(QStringLiteral("nota")).toString();
    board.plainAllowed = item.value(QStringLiteral("semCriptografia")).toBool();
    return board;
}

QVariantMap itemOf(const Board &board)
{
    QVariantMap item;
    item.insert(QStringLiteral("nome"), board.name);
    item.insert(QStringLiteral("porta"), board.port);
    item.insert(QStringLiteral("ca"), board.caFile);
    item.insert(QStringLiteral("cert"), board.certFile);
    item.insert(QStringLiteral("chave"), board.keyFile);
    item.insert(QStringLiteral("nota"), board.note);
    // Written only when true: boardOf() reads the missing key back as false.
    if (board.plainAllowed)
        item.insert(QStringLiteral("semCriptografia"), true);
    return item;
}

} // namespace

// Letter case counts here, unlike in find(). A new field of Board has to be added here, in
// boardOf() and in itemOf().
bool Board::operator==(const Board &other) const
{
    return name == other.name && port == other.port && caFile == other.caFile &&
           certFile == other.certFile && keyFile == other.keyFile && note == other.note &&
           plainAllowed == other.plainAllowed;
}

// Returns the first problem met, as a fragment without capital or full stop, because check() sets
// it inside a sentence.
QString BoardList::nameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("está vazio");
    if (name != name.trimmed())
        return QStringLiteral("começa ou termina com espaço");
    // size() counts UTF-16 units, so an emoji takes two of the 64.
    if (name.size() > kMaxNameLength)
        return QStringLiteral("passa de %1 caracteres").arg(kMaxNameLength);
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')}) {
        if (name.contains(c))
            return QStringLiteral("contém \"%1\", que só um caminho ou endereço de porta tem")
                .arg(c);
    }
    if (name.startsWith(QLatin1Char('-')))
        return QStringLiteral("começa com \"-\", como uma opção");
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("contém um caractere de controle");
    }
    // Anchored at both ends: "com3" is refused, while "COM" and "COM3 norte" pass.
    static const QRegularExpression windowsPort(QStringLiteral("^COM[0-9]+$"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (windowsPort.match(name).hasMatch())
        return QStringLiteral("é o nome de uma porta do Windows");
    return QString();
}

BoardList::BoardList(AppSettings &settings) : m_settings(settings)
{
    reload();
}

void BoardList::reload()
{
    m_settings.reload();
    m_boards.clear();
    for (const QVariantMap &item : m_settings.list(kListName)) {
        // Of two names that differ only in letter case the first wins: after "Lab", "lab" is
        // skipped. The next store() passes on the list without the skipped records.
        const Board board = boardOf(item);
        // A name or port edited by hand into something the list cannot hold is left out.
        if (couldBeName(board.name) && !board.port.isEmpty() && !find(board.name))
            m_boards << board;
    }
}

const Board *BoardList::find(const QString &name) const
{
    for (const Board &board : m_boards) {
        if (board.name.compare(name, Qt::CaseInsensitive) == 0)
            return &board;
    }
    return nullptr;
}

void BoardList::check(const Board &board, const QString &replaced) const
{
    const QString problem = nameProblem(board.name);
    if (!problem.isEmpty())
        throw Error(
            QStringLiteral("O nome de repetidora \"%1\" não serve: %2.").arg(board.name, problem));
    // A board may keep its own name: "Lab" renamed to "LAB" finds itself and passes, but taking
    // another board's name throws. add() passes an empty replaced, which matches no listed name.
    const Board *same = find(board.name);
    if (same && same->name.compare(replaced, Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("Já existe uma repetidora chamada \"%1\".").arg(same->name));
    if (board.port.trimmed().isEmpty())
        throw Error(QStringLiteral("A repetidora \"%1\" precisa de uma porta.").arg(board.name));
    // A certificate without a key passes, since its file may hold the key too.
    if (!board.keyFile.isEmpty() && board.certFile.isEmpty())
        throw Error(QStringLiteral("A repetidora \"%1\" tem chave mas não tem certificado do "
                                   "cliente.")
                        .arg(board.name));
}

void BoardList::add(const Board &board)
{
    reload();
    check(board, QString());
    m_boards << board;
    store();
}

void BoardList::replace(const QString &name, const Board &board)
{
    reload();
    const Board *old = find(name);
    if (!old)
        throw Error(QStringLiteral("Não há repetidora chamada \"%1\".").arg(name));
    check(board, old->name);
    // The index is worked out before operator[] can detach the list and move its elements; old
    // must not be used after this.
    m_boards[int(old - m_boards.constData())] = board;
    store();
}

void BoardList::remove(const QString &name)
{
    reload();
    const Board *old = find(name);
    if (!old)
        throw Error(QStringLiteral("Não há repetidora chamada \"%1\".").arg(name));
    m_boards.removeAt(int(old - m_boards.constData()));
    store();
}

void BoardList::store()
{
    QList<QVariantMap> items;
    for (const Board &board : std::as_const(m_boards))
        items << itemOf(board);
    m_settings.setList(kListName, items);
    m_settings.save();
}

} // namespace colvetra
