/*
 * Checks how GetKeyValue reads string and number values and how StartSysInfo picks and launches
 * the system information tool, using FakeRegistry, FakeLauncher and HostRegistry. Each case
 * compares the result, what the launcher was asked to start, and the failure message recorded by
 * MessageBox. It also checks that every key opened was closed again, since openKeys must return to
 * zero. Recorded messages are cleared after each test so counts never carry over between rows.
 */
#include "tests/ui/fake_system.h"
#include "ui/host_registry.h"
#include "ui/messages.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

// Builds a string-typed value from raw bytes as given; callers append the trailing NUL themselves
// when they want one.
Registry::Value text(const QByteArray &bytes)
{
    return {Registry::kString, bytes};
}

// Says what the second key's folder holds: no key at all, a file named after the tool, nothing, or
// a subfolder bearing the tool's name.
enum class Folder { None, HoldsTheTool, Empty, ToolIsAFolder };

} // namespace

// Needed so that QTest::addColumn<Folder> and QFETCH can carry the enum through QVariant.
Q_DECLARE_METATYPE(Folder)

class TestSystemInfo : public QObject
{
    Q_OBJECT

private slots:
    // MessageBox::recorded() is shared across test functions, so it is emptied here to let each
    // row count only its own messages.
    void cleanup() { MessageBox::recorded().clear(); }

    void getKeyValue_data();
    void getKeyValue();
    void aValueOfZeroBytesThrowsAndClosesTheKey();
    void startSysInfo_data();
    void startSysInfo();
    void hostRegistryNamesTheFirstToolOnPath_data();
    void hostRegistryNamesTheFirstToolOnPath();
};

void TestSystemInfo::getKeyValue_data()
{
    QTest::addColumn<bool>("keyExists");
    QTest::addColumn<bool>("valueExists");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("keyVal");

    // 1023 characters plus one NUL make exactly 1024 bytes, which the rows expect to fit; one more
    // character makes 1025, which must fail.
    const QByteArray full(1023, 'a');
    QTest::newRow("no key") << false << false << 1u << QByteArray() << false << "";
    QTest::newRow("no value") << true << false << 1u << QByteArray() << false << "";
    QTest::newRow("string with its NUL")
        << true << true << 1u << QByteArray("/usr/bin/tool\0", 14) << true << "/usr/bin/tool";
    QTest::newRow("string without NUL keeps its last character")
        << true << true << 1u << QByteArray("abc") << true << "abc";
    QTest::newRow("a single NUL") << true << true << 1u << QByteArray(1, '\0') << true << "";
    QTest::newRow("1024 bytes fill the buffer")
        << true << true << 1u << full + '\0' << true << QString::fromLatin1(full);
    QTest::newRow("1025 bytes do not fit")
        << true << true << 1u << full + "a" + '\0' << false << "";
    // Bytes 2a 00 00 00 are read lowest byte first as 0x2A and shown as "&h" followed by eight
    // uppercase hex digits.
    QTest::newRow("number") << true << true << 4u << QByteArray::fromHex("2a000000") << true
                            << "&h0000002A";
    QTest::newRow("number, last byte first")
        << true << true << 4u << QByteArray::fromHex("04030201") << true << "&h01020304";
    // Type 3 is neither string nor number, so the value is read but the text keeps its starting
    // "antes".
    QTest::newRow("other type leaves the text as it was")
        << true << true << 3u << QByteArray("xyz") << true << "antes";
}

void TestSystemInfo::getKeyValue()
{
    QFETCH(bool, keyExists);
    QFETCH(bool, valueExists);
    QFETCH(quint32, type);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, result);
    QFETCH(QString, keyVal);

    FakeRegistry registry;
    if (keyExists)
        registry.keys[QStringLiteral("SOFTWARE\\Tool")] = {};
    if (valueExists)
        registry.keys[QStringLiteral("SOFTWARE\\Tool")][QStringLiteral("PATH")] = {type, bytes};

    // Starts with a known text so rows can tell whether GetKeyValue overwrote the output or left
    // it alone.
    QString value = QStringLiteral("antes");
    QCOMPARE(GetKeyValue(registry, Registry::kLocalMachine, QStringLiteral("SOFTWARE\\Tool"),
                         QStringLiteral("PATH"), value),
             result);
    QCOMPARE(value, keyVal);
    // Checked on every row, including failures, so that an early return never leaves a key open.
    QCOMPARE(registry.openKeys, 0);
}

void TestSystemInfo::aValueOfZeroBytesThrowsAndClosesTheKey()
{
    FakeRegistry registry;
    // A string value with zero bytes, not even a NUL, is the one input expected to throw rather
    // than return false.
    registry.keys[QStringLiteral("SOFTWARE\\Tool")][QStringLiteral("PATH")] = text({});
    QString value;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, GetKeyValue(registry, Registry::kLocalMachine,
                                                             QStringLiteral("SOFTWARE\\Tool"),
                                                             QStringLiteral("PATH"), value));
    // The key opened before the throw must still have been closed.
    QCOMPARE(registry.openKeys, 0);
}

void TestSystemInfo::startSysInfo_data()
{
    QTest::addColumn<QByteArray>("firstKeyPath"); // null: no such key
    QTest::addColumn<Folder>("secondKeyFolder");
    QTest::addColumn<bool>("launcherWorks");
    QTest::addColumn<QString>("started"); // "first", "second" or nothing

    // The first key's path is launched as stored, even though no such file exists.
    QTest::newRow("path in the first key, not checked")
        << QByteArray("/no/such/tool\0", 14) << Folder::None << true << "first";
    QTest::newRow("first key wins over the second")
        << QByteArray("/no/such/tool\0", 14) << Folder::HoldsTheTool << true << "first";
    // The launch is attempted and recorded even though it fails; the failure then shows the
    // message.
    QTest::newRow("path that cannot be started")
        << QByteArray("/no/such/tool\0", 14) << Folder::None << false << "first";
    QTest::newRow("folder in the second key holding the tool")
        << QByteArray() << Folder::HoldsTheTool << true << "second";
    QTest::newRow("folder without the tool") << QByteArray() << Folder::Empty << true << "";
    QTest::newRow("the tool's name is a folder")
        << QByteArray() << Folder::ToolIsAFolder << true << "";
    QTest::newRow("nothing registered") << QByteArray() << Folder::None << true << "";
    // The row expects the second key never to be used, so nothing starts and one message appears.
    QTest::newRow("empty first value fails before the second key")
        << QByteArray("") << Folder::HoldsTheTool << true << "";
}

void TestSystemInfo::startSysInfo()
{
    QFETCH(QByteArray, firstKeyPath);
    QFETCH(Folder, secondKeyFolder);
    QFETCH(bool, launcherWorks);
    QFETCH(QString, started);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The tool is looked up by this exact file name inside the folder that the second key names.
    const QString tool = folder.filePath(QStringLiteral("MSINFO32.EXE"));
    if (secondKeyFolder == Folder::HoldsTheTool) {
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (secondKeyFolder == Folder::ToolIsAFolder)
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("MSINFO32.EXE")));

    FakeRegistry registry;
    // A null array means "no key", while QByteArray("") is non-null but empty and so stores a
    // zero-byte value.
    if (!firstKeyPath.isNull())
        registry.keys[kSysInfoPathKey][kSysInfoPathValue] = text(firstKeyPath);
    if (secondKeyFolder != Folder::None)
        registry.keys[kSysInfoFolderKey][kSysInfoFolderValue] =
            text(QFile::encodeName(folder.path()) + '\0');
    FakeLauncher launcher;
    launcher.works = launcherWorks;

    // Queues the answer for the message box that may appear, so that it never waits for a user.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    StartSysInfo(registry, launcher, nullptr);

    const QString expected = started == "first"    ? QStringLiteral("/no/such/tool")
                             : started == "second" ? tool
                                                   : QString();
    QCOMPARE(launcher.started, expected.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(registry.openKeys, 0);

    // A message is expected when nothing was chosen to start, or when the chosen program could not
    // be started.
    const bool failed = expected.isEmpty() || !launcherWorks;
    QCOMPARE(MessageBox::recorded().size(), failed ? 1 : 0);
    if (failed) {
        const MessageBox::Message &message = MessageBox::recorded().first();
        QCOMPARE(message.text, QStringLiteral("System Information Is Unavailable At This Time"));
        QCOMPARE(message.title, QStringLiteral("Configurador serial para Varlo"));
        QCOMPARE(message.icon, QMessageBox::NoIcon);
        QCOMPARE(message.buttons, QMessageBox::Ok);
    }
}

void TestSystemInfo::hostRegistryNamesTheFirstToolOnPath_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("found");

    QTest::newRow("the second candidate only") << QStringList{"varlo-tool-b"} << "varlo-tool-b";
    // The candidate order given to HostRegistry decides, not the order in which the files were
    // created.
    QTest::newRow("both: the first wins")
        << QStringList{"varlo-tool-b", "varlo-tool-a"} << "varlo-tool-a";
    QTest::newRow("neither") << QStringList{} << "";
}

void TestSystemInfo::hostRegistryNamesTheFirstToolOnPath()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, found);

    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    for (const QString &name : installed) {
        QFile program(bin.filePath(name));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        // QStandardPaths::findExecutable only accepts files with the executable bit, so each
        // script gets owner execute permission.
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // PATH is narrowed to the temporary folder so that only the scripts created here can be found;
    // the guard restores it even when a check fails.
    qputenv("PATH", QFile::encodeName(bin.path()));
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });

    HostRegistry registry({QStringLiteral("varlo-tool-a"), QStringLiteral("varlo-tool-b")});
    FakeLauncher launcher;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    StartSysInfo(registry, launcher, nullptr);

    if (found.isEmpty()) {
        QVERIFY(launcher.started.isEmpty());
        QCOMPARE(MessageBox::recorded().size(), 1);
    } else {
        QCOMPARE(launcher.started, QStringList{bin.filePath(found)});
        QVERIFY(MessageBox::recorded().isEmpty());
    }

    // Only that one value of that one key exists.
    QString value;
    // Neither the folder key nor any value of the path key besides kSysInfoPathValue should be
    // answered.
    QVERIFY(!GetKeyValue(registry, Registry::kLocalMachine, kSysInfoFolderKey, kSysInfoFolderValue,
                         value));
    QVERIFY(!GetKeyValue(registry, Registry::kLocalMachine, kSysInfoPathKey,
                         QStringLiteral("OTHER"), value));
    // The same key and value under another root must also be unknown.
    QVERIFY(!GetKeyValue(registry, 0x80000001, kSysInfoPathKey, kSysInfoPathValue, value));
}

QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_system_info.moc"
