/*
 * Checks how serial ports are listed and described, and how a refused port is explained to the
 * user. The listing tests put paths in COLVETRA_EXTRA_PORTS and compare the result with what
 * QSerialPortInfo reports on the same machine, so they need no particular hardware. The access
 * tests make a real file and look its group up in a database built from the table row, while the
 * system's own database is held against the id program. The advice text is tested from a
 * PortAccess filled by hand, apart from the lookup that normally fills it.
 */
#include "portlist.h"
#include "systemgroupdatabase.h"

#include <QProcess>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace colvetra;

class TestPortList : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void extraPortsComeLast_data();
    void extraPortsComeLast();
    void portInfosAndNamesAgree();
    void description_data();
    void description();
    void access_data();
    void access();
    void accessOfAMissingNode();
    void systemGroupsAgreeWithId();
    void permissionText_data();
    void permissionText();
};

void TestPortList::split_data()
{
    QTest::addColumn<QString>("joined");
    QTest::addColumn<QStringList>("items");

    // No text means no ports. A bare QString::split() would give one empty item here.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "  \n" << QStringList{};
    QTest::newRow("one port") << "ttyUSB0" << QStringList{"ttyUSB0"};
    QTest::newRow("one port, trimmed") << " ttyUSB0 \n" << QStringList{"ttyUSB0"};
    QTest::newRow("two ports") << "ttyS0,ttyUSB0" << QStringList{"ttyS0", "ttyUSB0"};
    QTest::newRow("three ports and a path")
        << "ttyS0,ttyUSB0,/dev/pts/4" << QStringList{"ttyS0", "ttyUSB0", "/dev/pts/4"};
    // An empty item between commas is kept here, unlike in the environment variable, where empty
    // entries are dropped.
    QTest::newRow("every comma splits") << "a,,b" << QStringList{"a", "", "b"};
}

void TestPortList::split()
{
    QFETCH(QString, joined);
    QFETCH(QStringList, items);
    QCOMPARE(splitPortList(joined), items);
}

void TestPortList::extraPortsComeLast_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QStringList>("extra");

    // A null QByteArray stands for a variable that is not set at all, which the test tells apart
    // with isNull().
    QTest::newRow("unset") << QByteArray() << QStringList{};
    QTest::newRow("one path") << QByteArray("/dev/pts/7") << QStringList{"/dev/pts/7"};
    // The commas cut this into five entries, three of them empty; the other two are trimmed and
    // keep their order.
    QTest::newRow("two paths, empty entries ignored")
        << QByteArray(",/dev/pts/7,, /dev/pts/9 ,") << QStringList{"/dev/pts/7", "/dev/pts/9"};
}

void TestPortList::extraPortsComeLast()
{
    QFETCH(QByteArray, variable);
    QFETCH(QStringList, extra);

    if (variable.isNull())
        qunsetenv("COLVETRA_EXTRA_PORTS");
    else
        qputenv("COLVETRA_EXTRA_PORTS", variable);

    // The expected list starts from the ports present on this machine, so the test also holds
    // where there are none.
    QStringList expected;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        expected << info.portName();
    expected += extra;
    QCOMPARE(availablePorts(), expected.join(QLatin1Char(',')));
    // Splitting must give back the very names that were joined. With no ports and no extra paths
    // this is the empty text, which has to become an empty list.
    QCOMPARE(splitPortList(availablePorts()), expected);
    qunsetenv("COLVETRA_EXTRA_PORTS");
}

void TestPortList::portInfosAndNamesAgree()
{
    qputenv("COLVETRA_EXTRA_PORTS", "/dev/pts/7");
    const QList<PortInfo> ports = portInfos();
    // The list is already in hand, so the variable is cleared before the first check, which would
    // leave the function on failure.
    qunsetenv("COLVETRA_EXTRA_PORTS");
    // last() may not be called on an empty list.
    QVERIFY(!ports.isEmpty());
    // The extra path comes last, with nothing known of it but its path.
    const PortInfo &extra = ports.last();
    QCOMPARE(extra.name, QStringLiteral("/dev/pts/7"));
    QCOMPARE(extra.systemLocation, QStringLiteral("/dev/pts/7"));
    QVERIFY(extra.description.isEmpty() && extra.manufacturer.isEmpty());
    QVERIFY(!extra.hasVendorId && !extra.hasProductId);
    // The system's ports as Qt sees them, in its order.
    const auto system = QSerialPortInfo::availablePorts();
    QCOMPARE(ports.size(), system.size() + 1);
    for (int i = 0; i < system.size(); ++i) {
        QCOMPARE(ports[i].name, system[i].portName());
        QCOMPARE(ports[i].systemLocation, system[i].systemLocation());
        QCOMPARE(ports[i].hasVendorId, system[i].hasVendorIdentifier());
    }
}

void TestPortList::description_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("expected");

    QTest::newRow("both") << "CP2102 USB to UART Bridge Controller"
                          << "Silicon Labs"
                          << "CP2102 USB to UART Bridge Controller (Silicon Labs)";
    QTest::newRow("description only") << "USB-Serial Controller"
                                      << ""
                                      << "USB-Serial Controller";
    // With no description the maker stands alone, without brackets or a leading blank.
    QTest::newRow("maker only") << ""
                                << "FTDI"
                                << "FTDI";
    // The description already contains "FTDI", so it is not added again in brackets.
    QTest::newRow("maker named in the description") << "FTDI FT232R USB UART"
                                                    << "FTDI"
                                                    << "FTDI FT232R USB UART";
    QTest::newRow("neither") << ""
                             << ""
                             << "";
    QTest::newRow("blanks trimmed") << " USB2.0-Serial "
                                    << " QinHeng "
                                    << "USB2.0-Serial (QinHeng)";
}

void TestPortList::description()
{
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, expected);
    PortInfo port;
    // The name is set but appears in no expected text: with both other fields empty the result
    // stays empty and does not fall back to the name.
    port.name = QStringLiteral("ttyUSB0");
    port.description = description;
    port.manufacturer = manufacturer;
    QCOMPARE(portDescription(port), expected);
}

namespace {

QString userName()
{
    // getpwuid() returns null when the user number has no entry, and its result may be overwritten
    // by a later call, so the name is copied out at once. Callers check for the empty string.
    const passwd *entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// A group database made of group file lines ("name:password:number:member,member"), so that
// the tests decide who belongs where.
class FakeGroupDatabase : public GroupDatabase {
public:
    explicit FakeGroupDatabase(const QStringList &lines)
    {
        for (const QString &line : lines) {
            const QStringList fields = line.split(QLatin1Char(':'));
            bool ok = false;
            // With fewer than four fields ok stays false, so the line is skipped and at(3) is not
            // reached. "uucp:x:14:alice,bob" becomes number 14, name "uucp" and members alice and
            // bob.
            const unsigned gid = fields.size() >= 4 ? fields.at(2).toUInt(&ok) : 0;
            if (ok)
                m_groups.append({gid, fields.at(0), fields.at(3).split(QLatin1Char(','))});
        }
    }
    QString groupName(unsigned gid) const override
    {
        for (const Group &group : m_groups) {
            if (group.gid == gid)
                return group.name;
        }
        // The null string for an unknown number is what makes portAccess() show the number itself,
        // as the last row of access_data() expects.
        return QString();
    }
    // Only the member lists count here; a user's primary group is not known to this class. Lines
    // that share a number are searched one after another.
    bool isMember(const QString &user, unsigned gid) const override
    {
        for (const Group &group : m_groups) {
            if (group.gid == gid && group.members.contains(user))
                return true;
        }
        return false;
    }

private:
    struct Group {
        unsigned gid;
        QString name;
        QStringList members;
    };
    QList<Group> m_groups;
};

} // namespace

// A node of our own, whose group this process holds, described by a group database made here.
void TestPortList::access_data()
{
    QTest::addColumn<QString>("groupLine"); // %1: the node's group number, %2: our user name
    QTest::addColumn<QString>("user");      // empty: the current user
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("group"); // %1: the node's group number
    QTest::addColumn<bool>("groupMayUse");
    QTest::addColumn<bool>("listed");

    // A user that does not exist has no primary group, so only the member list counts.
    const QString stranger = "colvetra-nobody-here";
    QTest::newRow("uucp, user in the member list")
        << "uucp:x:%1:alice,%2" << userName() << 0660 << "uucp" << true << true;
    QTest::newRow("dialout, someone else listed")
        << "dialout:x:%1:alice" << stranger << 0660 << "dialout" << true << false;
    // The line lists our own name through %2, so listed can be true only if the empty user is
    // replaced by the current one.
    QTest::newRow("plugdev, the current user by default")
        << "plugdev:x:%1:%2" << QString() << 0660 << "plugdev" << true << true;
    // Mode 0640 lets the group read but not write, and a port needs both.
    QTest::newRow("group may not write")
        << "dialout:x:%1:" << stranger << 0640 << "dialout" << false << false;
    // No line has the node's number, so the number takes the place of the name. groupMayUse stays
    // true because it comes from the mode, not from the database.
    QTest::newRow("group missing from the file: its number")
        << "other:x:99999:" << stranger << 0660 << "%1" << true << false;
}

void TestPortList::access()
{
    QFETCH(QString, groupLine);
    QFETCH(QString, user);
    QFETCH(int, mode);
    QFETCH(QString, group);
    QFETCH(bool, groupMayUse);
    QFETCH(bool, listed);

    QTemporaryDir dir;
    // An ordinary file is enough, since what is checked is its path, mode and group.
    const QString node = dir.filePath("ttyFake0");
    QFile file(node);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The mode is set after creation because the umask would otherwise take bits away from it.
    QCOMPARE(::chmod(QFile::encodeName(node).constData(), mode_t(mode)), 0);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(node).constData(), &info), 0);
    // The number is read back from the file because a directory can pass its own group on to new
    // files, so the process's group would be a guess.
    const QString gid = QString::number(info.st_gid);

    const QString me = userName();
    QVERIFY(!me.isEmpty());
    const FakeGroupDatabase groups({groupLine.arg(gid, me)});

    const PortAccess access = portAccess(node, groups, user);
    QCOMPARE(access.path, node);
    // Only the row for the missing group has a %1 to fill; the other names come through unchanged.
    QCOMPARE(access.group, group.arg(gid));
    QCOMPARE(access.groupMayUse, groupMayUse);
    // listedMember follows the user passed in, while activeMember follows the running process.
    // That is why the rows with a stranger expect the first to be false and the second still true.
    QCOMPARE(access.listedMember, listed);
    // The node was made by this process, with a group it holds.
    QVERIFY(access.activeMember);
}

void TestPortList::accessOfAMissingNode()
{
    // A node that cannot be read gives empty and false fields, not an error; permissionText() has
    // its own wording for the empty group.
    const PortAccess access = portAccess(QStringLiteral("/nonexistent/ttyUSB9"));
    QVERIFY(access.group.isEmpty());
    QVERIFY(!access.listedMember && !access.activeMember && !access.groupMayUse);
}

// The system's database answers as the C library does for the other programs: the groups
// "id" lists for the current user (from every source nsswitch.conf names) are theirs, by name.
void TestPortList::systemGroupsAgreeWithId()
{
    const QString me = userName();
    QVERIFY(!me.isEmpty());
    QProcess id;
    // Naming the user makes id look the groups up in the database. Without a name it would report
    // the groups this process holds, which can be older.
    id.start(QStringLiteral("id"), {QStringLiteral("-G"), me});
    // This is false if id cannot be started or runs longer than ten seconds.
    QVERIFY(id.waitForFinished(10000));
    const QStringList numbers = QString::fromLocal8Bit(id.readAllStandardOutput()).split(' ');
    id.start(QStringLiteral("id"), {QStringLiteral("-Gn"), me});
    QVERIFY(id.waitForFinished(10000));
    const QStringList names =
        QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed().split(' ');
    // Both calls list the groups in the same order, so equal sizes let one index pair a number
    // with its name.
    QCOMPARE(numbers.size(), names.size());

    const SystemGroupDatabase groups;
    for (int i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        // The output of the first call was split untrimmed, so the last number still carries the
        // line feed.
        const unsigned gid = numbers.at(i).trimmed().toUInt(&ok);
        QVERIFY2(ok, qPrintable(numbers.at(i)));
        QCOMPARE(groups.groupName(gid), names.at(i));
        // id also lists the primary group, so isMember() must count it even when the group's
        // member list does not name the user.
        QVERIFY2(groups.isMember(me, gid), qPrintable(names.at(i)));
    }
    // Someone with no account belongs to no group of ours.
    for (const QString &number : numbers)
        QVERIFY(
            !groups.isMember(QStringLiteral("colvetra-nobody-here"), number.trimmed().toUInt()));
}

void TestPortList::permissionText_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("groupMayUse");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("lacks");

    const QString head = "Sem permissão para usar a porta";
    // "dialout" must be absent to show that the group in the advice comes from the node and is not
    // a fixed text.
    QTest::newRow("not a member of uucp")
        << "uucp" << true << false << false
        << QStringList{head, "grupo uucp", "sudo usermod -aG uucp $USER", "/dev/ttyUSB0",
                       "saia da sessão e entre de novo"}
        << QStringList{"dialout", "já pertence"};
    QTest::newRow("not a member of dialout")
        << "dialout" << true << false << false
        << QStringList{head, "sudo usermod -aG dialout $USER"} << QStringList{"já pertence"};
    // The groups of a session are set at login, so a user already listed needs to log in again,
    // and another usermod would change nothing.
    QTest::newRow("member, not logged in again")
        << "plugdev" << true << true << false
        << QStringList{head, "já pertence ao grupo plugdev", "saia da sessão e entre de novo"}
        << QStringList{"usermod"};
    // Joining a group that has no access to the node would not help, so no command is offered.
    QTest::newRow("group may not use the node")
        << "dialout" << false << false << false
        << QStringList{head, "não dá acesso ao grupo dialout", "administrador"}
        << QStringList{"usermod"};
    // The group could use the node here, yet the text does not suggest joining root and points to
    // the administrator.
    QTest::newRow("owned by root") << "root" << true << false << false
                                   << QStringList{head, "administrador"} << QStringList{"usermod"};
    // Neither joining nor a new login can help now, so the text turns to the node's own
    // permissions.
    QTest::newRow("member and active, still refused")
        << "dialout" << true << true << true << QStringList{head, "ls -l /dev/ttyUSB0"}
        << QStringList{"usermod", "saia da sessão"};
    // With no group known there is nothing to put in a command, so the usual group names are given
    // instead.
    QTest::newRow("node unreadable")
        << "" << false << false << false << QStringList{head, "dialout, uucp ou plugdev"}
        << QStringList{"usermod"};
}

void TestPortList::permissionText()
{
    QFETCH(QString, group);
    QFETCH(bool, groupMayUse);
    QFETCH(bool, listed);
    QFETCH(bool, active);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);

    PortAccess access;
    access.path = QStringLiteral("/dev/ttyUSB0");
    access.group = group;
    access.groupMayUse = groupMayUse;
    access.listedMember = listed;
    access.activeMember = active;
    // The qualified name is needed because the test method of the same name hides the function
    // inside this class.
    const QString text = colvetra::permissionText(access);
    QVERIFY2(text.startsWith("Sem permissão para usar a porta"), qPrintable(text));
    for (const QString &part : contains)
        QVERIFY2(text.contains(part), qPrintable(part + " not in: " + text));
    for (const QString &part : lacks)
        QVERIFY2(!text.contains(part), qPrintable(part + " in: " + text));
}

QTEST_GUILESS_MAIN(TestPortList)
#include "tst_portlist.moc"
