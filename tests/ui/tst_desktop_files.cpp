// The installed desktop entry, icons and AppStream metainfo: where they land, that they name one
// another and the executable, and what the platform's validators say of them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Outcome of one child process as run reports it: its exit code, and its standard output and error
// merged into one text.
struct Run
{
    // Stays -1 when run returns a default Run, that is when the process did not finish within the
    // wait or did not exit normally. Any check for 0 then fails.
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Merged channels let one readAll carry both streams, so whatever the tool printed on either
    // one reaches the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished also returns false when the program cannot start. A missing program
    // therefore yields exit code -1 and empty output, just as a timeout or a crash does.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString &path)
{
    // A missing or unreadable file gives an empty map, and every later value() lookup on it gives
    // an empty string.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QMap<QString, QString> keys;
    bool inEntry = false;
    // Each line starting with '[' opens a group, and only lines inside a group named exactly
    // "[Desktop Entry]" count. The key is the text before the first '=' and the value is
    // everything after it, untrimmed: "Exec=tool --x=1" gives key "Exec" and value "tool --x=1". A
    // repeated key keeps its last value.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Text of the first element of each of these names in the metainfo file.
QMap<QString, QString> metainfo(const QString &path, const QStringList &names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, QString> found;
    QXmlStreamReader xml(&file);
    // Elements are matched by local name, with attributes ignored. Only the first element of each
    // name is stored, with its text trimmed. A missing file gives an empty map.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (names.contains(name) && !found.contains(name))
            found.insert(name, xml.readElementText().trimmed());
    }
    return found;
}

} // namespace

// All three tests read from one temporary prefix, which initTestCase fills once; the directory and
// its contents are removed along with the test object.
class TestDesktopFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFilesNameOneAnother();
    void desktopEntryValidates();
    void metainfoValidates();

private:
    // Relative paths such as "share/metainfo" resolve inside the temporary prefix.
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    QString desktopFile() const;

    QTemporaryDir m_prefix;
};

void TestDesktopFiles::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // Installs only the configurator component from the build directory into the prefix. A
    // non-zero exit fails initTestCase with the tool's output, and QtTest then runs none of the
    // tests.
    const Run install = run(QStringLiteral(VARLO_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(VARLO_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path(),
                             QStringLiteral("--component"), QStringLiteral("configurator")});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
}

QString TestDesktopFiles::desktopFile() const
{
    // Exactly one .desktop file yields its full path; none, or several, yield an empty string.
    const QStringList entries =
        QDir(installed(QStringLiteral("share/applications"))).entryList({"*.desktop"});
    return entries.size() == 1 ? installed(QStringLiteral("share/applications/") + entries.first())
                               : QString();
}

void TestDesktopFiles::installedFilesNameOneAnother()
{
    const QString desktop = desktopFile();
    QVERIFY2(!desktop.isEmpty(), "one desktop entry is installed");
    // completeBaseName drops only the last suffix, so "a.b.c.desktop" gives the id "a.b.c". That
    // id names the metainfo file and must equal its id element.
    const QString appId = QFileInfo(desktop).completeBaseName();
    const QMap<QString, QString> entry = desktopEntry(desktop);

    // Exec is taken as a bare file name under bin, so it must carry no arguments or directory for
    // this file to be found.
    const QFileInfo executable(installed(QStringLiteral("bin/") + entry.value("Exec")));
    QVERIFY2(executable.isFile() && executable.isExecutable(), qPrintable(executable.filePath()));

    const QString icon = entry.value("Icon");
    for (int size : {32, 48}) {
        const QString png =
            installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
        // QImageReader reports an invalid size for a missing or unreadable PNG, so a missing icon
        // fails here just as a wrongly sized one does.
        QCOMPARE(QImageReader(png).size(), QSize(size, size));
    }
    QVERIFY(QFileInfo::exists(
        installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));

    const QMap<QString, QString> component =
        metainfo(installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(appId)),
                 {"id", "launchable", "binary"});
    // Together these three comparisons tie the metainfo to the desktop file's id, its full file
    // name and its executable.
    QCOMPARE(component.value("id"), appId);
    QCOMPARE(component.value("launchable"), QFileInfo(desktop).fileName());
    QCOMPARE(component.value("binary"), entry.value("Exec"));
}

void TestDesktopFiles::desktopEntryValidates()
{
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
    const Run check = run(validator, {desktopFile()});
    // An exit code of 0 is not enough: any printed output, such as a warning, also fails the test.
    QVERIFY2(check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));
}

void TestDesktopFiles::metainfoValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (Debian package appstream)");
    const QStringList files =
        QDir(installed(QStringLiteral("share/metainfo"))).entryList({"*.metainfo.xml"});
    QCOMPARE(files.size(), 1);
    // --no-net keeps the validator off the network; here only the exit code decides.
    const Run check =
        run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                        installed(QStringLiteral("share/metainfo/") + files.first())});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktop_files.moc"
