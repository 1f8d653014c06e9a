/*
 * Tests SystemPortDirectory against a fake device tree built in a temporary directory. Each test
 * fills a FakeTree with entries, builds a directory over the tree's dev and sys paths with an
 * explicit or default environment, then checks deviceName and isPresent for each slot. The cases
 * cover the order and filtering of discovered ports, VARLO_COM variables that name slots directly,
 * slot numbers outside one to four, and the process environment as the default.
 */
#include "link/system/system_port_directory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fake /dev and /sys: character devices are links to /dev/null, so no privilege is needed.
class FakeTree
{
public:
    FakeTree()
    {
        QDir(m_root.path()).mkpath(QStringLiteral("dev"));
        QDir(m_root.path()).mkpath(QStringLiteral("sys/class/tty"));
    }

    QString dev() const { return m_root.filePath(QStringLiteral("dev")); }
    QString sys() const { return m_root.filePath(QStringLiteral("sys")); }

    // "ttyUSB0" a character device; "ttyS0:4" one whose sysfs UART type is 4; "ttyUSB1:file" a
    // plain file.
    bool add(const QString &entry)
    {
        // For "ttyS0:4" this gives name ttyS0 and detail 4; with no colon the detail is empty.
        const QString name = entry.section(u':', 0, 0);
        const QString detail = entry.section(u':', 1);
        const QString path = dev() + u'/' + name;
        if (detail == QLatin1String("file")) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly);
        }
        // The link resolves to /dev/null, so the entry behaves as a character device.
        if (!QFile::link(QStringLiteral("/dev/null"), path))
            return false;
        if (detail.isEmpty())
            return true;
        // For "ttyS0:4" the file sys/class/tty/ttyS0/type holds "4" and a newline.
        const QString typeDir = sys() + QStringLiteral("/class/tty/") + name;
        QFile type(typeDir + QStringLiteral("/type"));
        return QDir().mkpath(typeDir) && type.open(QIODevice::WriteOnly) &&
               type.write(detail.toLatin1() + '\n') > 0;
    }

private:
    // The tree is deleted with the FakeTree, so each test gets a fresh one.
    QTemporaryDir m_root;
};

// Keeps only the last path component, so an empty slot shows as "".
QStringList slotNames(const PortDirectory &directory)
{
    QStringList names;
    for (int slot = 1; slot <= 4; ++slot)
        names.append(directory.deviceName(slot).section(u'/', -1));
    return names;
}

} // namespace

class TestSystemPortDirectory : public QObject
{
    Q_OBJECT

private slots:
    void discovery_data();
    void discovery();
    void environmentNamesTheSlots_data();
    void environmentNamesTheSlots();
    void slotsOutsideOneToFour();
    void processEnvironmentIsTheDefault();
};

void TestSystemPortDirectory::discovery_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");

    // ttyS1 with type 0 and ttyS3 with no type file are dropped; ttyUSB2 comes before ttyUSB10 by
    // number, not by text; ttyACM0 would be fifth and is left out.
    QTest::newRow("UARTs, then USB, then ACM, each by number")
        << QStringList{"ttyACM0", "ttyUSB10", "ttyS2:4", "ttyUSB2", "ttyS0:4", "ttyS1:0", "ttyS3"}
        << QStringList{"ttyS0", "ttyS2", "ttyUSB2", "ttyUSB10"};
    QTest::newRow("fewer than four") << QStringList{"ttyACM1", "ttyUSB0", "ttyS0:0"}
                                     << QStringList{"ttyUSB0", "ttyACM1", "", ""};
    QTest::newRow("more than four")
        << QStringList{"ttyS4:4", "ttyS5:4", "ttyS6:4", "ttyS7:4", "ttyUSB0"}
        << QStringList{"ttyS4", "ttyS5", "ttyS6", "ttyS7"};
    QTest::newRow("none") << QStringList{"ttyS0:0", "ttyS1", "tty0"} << QStringList{"", "", "", ""};
    // The plain file, the name with no number and the name with a non-digit suffix are all
    // skipped.
    QTest::newRow("not devices or not numbered")
        << QStringList{"ttyUSB0:file", "ttyUSB", "ttyUSBx", "ttyUSB1"}
        << QStringList{"ttyUSB1", "", "", ""};
}

void TestSystemPortDirectory::discovery()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);

    FakeTree tree;
    for (const QString &entry : entries)
        QVERIFY2(tree.add(entry), qPrintable(entry));
    // An empty environment sets no slot variables, so every slot comes from discovery.
    const SystemPortDirectory directory(QProcessEnvironment(), tree.dev(), tree.sys());

    QCOMPARE(slotNames(directory), expected);
    for (int slot = 1; slot <= 4; ++slot) {
        // A slot must report present exactly when the expected table names a device for it.
        const bool named = !expected[slot - 1].isEmpty();
        if (named)
            QCOMPARE(directory.deviceName(slot), tree.dev() + u'/' + expected[slot - 1]);
        QCOMPARE(directory.isPresent(slot), named);
    }
}

void TestSystemPortDirectory::environmentNamesTheSlots_data()
{
    // Each slot's variable, unset when empty and set to nothing when EMPTY, named back verbatim;
    // DEV stands for the fake /dev.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QList<bool>>("present");

    // ttyS0 has type 4 but still does not fill slots 1 and 3, so once any variable is set, only
    // the set slots are named; the URL is given back as it is but is not present.
    QTest::newRow("only the slots set")
        << QStringList{"", "DEV/ttyUSB0", "", "rfc2217://bancada:4001"}
        << QList<bool>{false, true, false, false};
    QTest::newRow("missing path and plain file") << QStringList{"DEV/ttyUSB7", "DEV/notes", "", ""}
                                                 << QList<bool>{false, false, false, false};
    // ttyS1 has type 0, so discovery would drop it, yet it is present when named explicitly.
    QTest::newRow("a port discovery would skip")
        << QStringList{"", "", "DEV/ttyS1", ""} << QList<bool>{false, false, true, false};
    QTest::newRow("one set to nothing, none found")
        << QStringList{"EMPTY", "", "", ""} << QList<bool>{false, false, false, false};
}

void TestSystemPortDirectory::environmentNamesTheSlots()
{
    QFETCH(QStringList, variables);
    QFETCH(QList<bool>, present);

    FakeTree tree;
    for (const char *entry : {"ttyS0:4", "ttyS1:0", "ttyUSB0", "ttyUSB1", "notes:file"})
        QVERIFY(tree.add(QString::fromLatin1(entry)));
    // EMPTY becomes a null string; the parameter is a copy, so replace does not change the table.
    const auto inTree = [&tree](QString text) {
        return text == QLatin1String("EMPTY") ? QString()
                                              : text.replace(QLatin1String("DEV"), tree.dev());
    };
    QProcessEnvironment environment;
    for (int slot = 1; slot <= 4; ++slot) {
        // EMPTY is not empty here, so its variable is inserted with an empty value.
        if (!variables[slot - 1].isEmpty()) // EMPTY too
            environment.insert(QStringLiteral("VARLO_COM%1").arg(slot),
                               inTree(variables[slot - 1]));
    }
    const SystemPortDirectory directory(environment, tree.dev(), tree.sys());

    for (int slot = 1; slot <= 4; ++slot) {
        QCOMPARE(directory.deviceName(slot), inTree(variables[slot - 1]));
        QCOMPARE(directory.isPresent(slot), present[slot - 1]);
    }
}

void TestSystemPortDirectory::slotsOutsideOneToFour()
{
    FakeTree tree;
    for (const char *entry : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3", "ttyUSB4"})
        QVERIFY(tree.add(QString::fromLatin1(entry)));
    const SystemPortDirectory directory(QProcessEnvironment(), tree.dev(), tree.sys());
    // Five devices exist, yet slot 0, slot 5 and slot -1 still give no name and report not
    // present.
    for (int slot : {0, 5, -1}) {
        QCOMPARE(directory.deviceName(slot), QString());
        QVERIFY(!directory.isPresent(slot));
    }
}

void TestSystemPortDirectory::processEnvironmentIsTheDefault()
{
    // Clearing the other variables leaves VARLO_COM3 as the only slot variable set.
    for (const char *name : {"VARLO_COM1", "VARLO_COM2", "VARLO_COM4"})
        qunsetenv(name);
    qputenv("VARLO_COM3", "/dev/null");
    const SystemPortDirectory directory;
    // The variable is removed before the checks, so the directory must have read it while it was
    // being constructed.
    qunsetenv("VARLO_COM3");
    QCOMPARE(slotNames(directory), (QStringList{"", "", "null", ""}));
    QVERIFY(directory.isPresent(3));
}

QTEST_GUILESS_MAIN(TestSystemPortDirectory)
#include "tst_system_port_directory.moc"
