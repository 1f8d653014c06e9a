/*
 * Runs varloctl's commands end to end on a CliBench and checks their printed lines, JSON objects,
 * exit status and error text. Each slot fills a fresh bench with named ports whose entries stand
 * for a device, a held, missing or denied port, or a timeline of visits, then calls run() with the
 * words of a command line. The statuses seen here are 0 when all went well, 1 when a device is not
 * found or not written, 2 for a refused command line, 3 for a held port and 4 for a port that
 * fails to open; with several ports the highest per-port status is returned. Times come from each
 * port's own virtual clock.
 */
#include "tests/cli/cli_bench.h"
#include "tests/support/transcript_reader.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The write target most write tests use, 9600,n,8,1 with stx; writeLines looks for its word in the
// device afterwards.
const QString kWrite9600n81Stx = u"--config 9600,n,8,1 --protocol stx"_s;

// Empty pieces are dropped, so a double or trailing space adds no empty argument.
QStringList words(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

} // namespace

class TestVarloctl : public QObject
{
    Q_OBJECT

private slots:
    void readLines_data();
    void readLines();
    void writeLines_data();
    void writeLines();
    void jsonObjects();
    void elapsedOnThePortsClock();
    void gravestStatusWins_data();
    void gravestStatusWins();
    void refusedBeforeAnyPort_data();
    void refusedBeforeAnyPort();
    void slotsAndListing();
    void allPorts();
    void triedFirst();
    void transcript();
    void repeatOneAfterAnother();
    void repeatEndsOnAFailingPort();
};

void TestVarloctl::readLines_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("status");

    // A found line is port, settings and protocol separated by tabs; the row names tell where in
    // the 36-candidate order the device sits.
    QTest::newRow("first candidate") << u"1200,o,7,1 cr"_s << u"dev\t1200,o,7,1\tcr"_s << 0;
    QTest::newRow("23rd candidate") << u"9600,n,8,1 cr"_s << u"dev\t9600,n,8,1\tcr"_s << 0;
    QTest::newRow("last candidate") << u"38400,n,8,2 stx"_s << u"dev\t38400,n,8,2\tstx"_s << 0;
    // Not-found results exit 1, a held port 3, and a port that cannot open 4 with its LinkError
    // number in the text.
    QTest::newRow("no device") << u"9600,n,8,1 cr silent"_s << u"dev\tVarlo não conectado"_s << 1;
    QTest::newRow("echo only") << u"4800,e,7,2 cr probe-only"_s
                               << u"dev\tVarlo não conectado (Erro de timeout)"_s << 1;
    QTest::newRow("bad check byte")
        << u"4800,e,7,2 cr bad-check"_s << u"dev\tVarlo não conectado (Erro de BCC)"_s << 1;
    QTest::newRow("held by another program")
        << u"busy"_s << u"dev\tPorta COM selecionada está sendo utilizada."_s << 3;
    QTest::newRow("cannot open") << u"gone"_s << u"dev\tErro: 8021 - dev falhou."_s << 4;
}

void TestVarloctl::readLines()
{
    QFETCH(QString, entry);
    QFETCH(QString, line);
    QFETCH(int, status);

    CliBench bench;
    bench.add(u"dev"_s, entry);
    const CliBench::Run run = bench.run(words(u"read --port dev"_s));
    QCOMPARE(run.lines(), QStringList{line});
    QCOMPARE(run.status, status);
    // Failures are reported on the port's own line; nothing goes to standard error.
    QCOMPARE(run.err, QByteArray());
}

void TestVarloctl::writeLines_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("written");

    // At 1200 bit/s a retry's programming command is still on the wire when its 0.1 s run out,
    // behind the end command of the attempt before; the devices here are faster.
    const QString failed = u"dev\t19200,e,7,2\tcr\tVarlo não conectado ou porta COM inválida"_s;
    QTest::newRow("written") << u"19200,e,7,2 cr"_s
                             << u"dev\t9600,n,8,1\tstx\tVarlo configurado com sucesso"_s << 0
                             << true;
    QTest::newRow("NAK to the frame")
        << u"19200,e,7,2 cr nak-write"_s << failed + u" (Erro - <NAK>)"_s << 1 << false;
    QTest::newRow("NAK to every poll")
        << u"19200,e,7,2 cr nak-enq"_s
        << failed + u" (Erro de configuração - Dado diferente de <ACK>)"_s << 1 << false;
    QTest::newRow("no answer to the polls")
        << u"19200,e,7,2 cr no-enq-answer"_s << failed + u" (Erro de timeout)"_s << 1 << false;
    // other-protocol makes the frame arrive with cr instead of stx, so the write itself succeeds
    // but the read-back sees another protocol, and the row counts as not written with status 1.
    QTest::newRow("other configuration kept")
        << u"19200,e,7,2 cr other-protocol"_s
        << u"dev\t9600,n,8,1\tcr\tVarlo configurado com sucesso, but the device reads back "
           u"9600,n,8,1 cr"_s
        << 1 << false;
    QTest::newRow("no device") << u"19200,e,7,2 cr silent"_s << u"dev\tVarlo não conectado"_s << 1
                               << false;
    QTest::newRow("held by another program")
        << u"busy"_s << u"dev\tPorta COM selecionada está sendo utilizada."_s << 3 << false;
}

void TestVarloctl::writeLines()
{
    QFETCH(QString, entry);
    QFETCH(QString, line);
    QFETCH(int, status);
    QFETCH(bool, written);

    CliBench bench;
    bench.add(u"dev"_s, entry);
    const CliBench::Run run = bench.run(words(u"write --port dev "_s + kWrite9600n81Stx));
    QCOMPARE(run.lines(), QStringList{line});
    QCOMPARE(run.status, status);
    // A busy entry stands for a held port, not a device, so there is no word to compare; for the
    // others the device holds the 9600,n,8,1 word exactly when the write was meant to stick.
    if (entry != u"busy") {
        const sim::Word target = sim::Word::forLine(*sim::Line::fromText(u"9600,n,8,1"_s), true);
        QCOMPARE(bench.device(u"dev"_s).word() == target, written);
    }
}

void TestVarloctl::jsonObjects()
{
    CliBench bench;
    bench.add(u"found"_s, u"19200,o,7,2 stx"_s);
    bench.add(u"silent"_s, u"19200,o,7,2 stx silent"_s);
    bench.add(u"busy"_s, u"busy"_s);
    bench.add(u"gone"_s, u"gone"_s);
    const CliBench::Run read =
        bench.run(words(u"read --json --port found --port silent --port busy --port gone"_s));
    // found gives 0, silent 1, busy 3 and gone 4, so the run's status is 4.
    QCOMPARE(read.status, 4);
    QList<QJsonObject> objects = read.objects();
    QCOMPARE(objects.size(), 4);
    // elapsed varies with the run, so it is taken out after its type is checked, leaving objects
    // that compare exactly; a read never carries "written".
    for (QJsonObject &object : objects) {
        QVERIFY(object.take(u"elapsed"_s).isDouble());
        QVERIFY(!object.contains(u"written"_s));
    }
    QCOMPARE(objects[0], (QJsonObject{{u"port"_s, u"found"_s},
                                      {u"found"_s, true},
                                      {u"settings"_s, u"19200,o,7,2"_s},
                                      {u"protocol"_s, u"stx"_s},
                                      {u"status"_s, u"OK - Aguardando nova configuração"_s}}));
    // A port without a device keeps settings and protocol as JSON null instead of leaving them
    // out.
    QCOMPARE(objects[1], (QJsonObject{{u"port"_s, u"silent"_s},
                                      {u"found"_s, false},
                                      {u"settings"_s, QJsonValue()},
                                      {u"protocol"_s, QJsonValue()},
                                      {u"status"_s, u"Varlo não conectado"_s}}));
    QCOMPARE(objects[2][u"status"_s], u"Porta COM selecionada está sendo utilizada."_s);
    // Only a port that failed to open carries a numeric error; a held port has none.
    QVERIFY(!objects[2].contains(u"error"_s));
    QCOMPARE(objects[3][u"status"_s], u"Erro: 8021 - gone falhou."_s);
    QCOMPARE(objects[3][u"error"_s], 8021);

    // Added to the same bench after the read: found is written from 19200,o,7,2 stx to 9600,n,8,1,
    // while refuses answers the frame with NAK.
    bench.add(u"refuses"_s, u"19200,e,7,2 cr nak-write"_s);
    const CliBench::Run write =
        bench.run(words(u"write --json --port found --port refuses "_s + kWrite9600n81Stx));
    QCOMPARE(write.status, 1);
    objects = write.objects();
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[0][u"written"_s], true);
    QCOMPARE(objects[0][u"settings"_s], u"9600,n,8,1"_s);
    QCOMPARE(objects[0][u"status"_s], u"Varlo configurado com sucesso"_s);
    // A refused write still reports found with the old settings, and the reason goes to detail,
    // apart from status.
    QCOMPARE(objects[1][u"written"_s], false);
    QCOMPARE(objects[1][u"found"_s], true);
    QCOMPARE(objects[1][u"settings"_s], u"19200,e,7,2"_s);
    QCOMPARE(objects[1][u"status"_s], u"Varlo não conectado ou porta COM inválida"_s);
    QCOMPARE(objects[1][u"detail"_s], u"Erro - <NAK>"_s);
}

// Each port's time is its own clock's: a search without an answer waits 0.1 s at each of the 36
// candidates, a device at the first one costs the 0.7 s pause and little more.
void TestVarloctl::elapsedOnThePortsClock()
{
    CliBench bench;
    bench.add(u"first"_s, u"1200,o,7,1 cr"_s);
    bench.add(u"silent"_s, u"1200,o,7,1 cr silent"_s);
    const QList<QJsonObject> objects =
        bench.run(words(u"read --json --port first --port silent"_s)).objects();
    QCOMPARE(objects.size(), 2);
    const double first = objects[0][u"elapsed"_s].toDouble();
    const double silent = objects[1][u"elapsed"_s].toDouble();
    // First candidate: the 0.7 s pause plus a short exchange, so under 1.5 s. Silent: 36 × 0.1 s =
    // 3.6 s at the least, with 8 s as a loose upper bound.
    QVERIFY2(first >= 0.7 && first < 1.5, qPrintable(QString::number(first)));
    QVERIFY2(silent >= 3.6 && silent < 8, qPrintable(QString::number(silent)));
}

void TestVarloctl::gravestStatusWins_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<int>("status");

    const QString found = u"2400,o,7,1 cr"_s;
    QTest::newRow("all found") << QStringList{found, u"4800,n,8,2 stx"_s, found} << 0;
    QTest::newRow("one not found") << QStringList{found, u"2400,o,7,1 cr silent"_s, found} << 1;
    QTest::newRow("one held") << QStringList{u"busy"_s, u"2400,o,7,1 cr silent"_s, found} << 3;
    // busy gives 3, gone 4 and silent 1, so 4 is returned.
    QTest::newRow("one failing") << QStringList{u"busy"_s, u"gone"_s, u"2400,o,7,1 cr silent"_s}
                                 << 4;
    // The device hangs up in the middle of the search: its port ends with the error, the others
    // carry on to their own ends.
    QTest::newRow("one hangs up") << QStringList{found, u"2400,o,7,1 cr hang-up-after=3"_s, found}
                                  << 4;
}

void TestVarloctl::gravestStatusWins()
{
    QFETCH(QStringList, devices);
    QFETCH(int, status);

    CliBench bench;
    QStringList arguments{u"read"_s};
    // Ports are named p0, p1, ... in the row's order, each passed with its own --port.
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QString name = u"p%1"_s.arg(i);
        bench.add(name, devices[i]);
        arguments << u"--port"_s << name;
    }
    const CliBench::Run run = bench.run(arguments);
    QCOMPARE(run.status, status);
    const QStringList lines = run.lines();
    // One line per port, in --port order, each starting with its port name.
    QCOMPARE(lines.size(), devices.size());
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QString line = lines[i];
        QVERIFY2(line.startsWith(u"p%1\t"_s.arg(i)), qPrintable(line));
        // Only plain found devices are compared in full; the port whose device hangs up must show
        // LinkError 8023.
        if (devices[i] == u"2400,o,7,1 cr")
            QCOMPARE(line, u"p%1\t2400,o,7,1\tcr"_s.arg(i));
        if (devices[i].contains(u"hang-up"))
            QVERIFY2(line.contains(u"\tErro: 8023 - "_s), qPrintable(line));
    }
}

void TestVarloctl::refusedBeforeAnyPort_data()
{
    // Only a substring of the error is checked against message, so the wording around it may vary.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("message");

    // The data-bit rows pair 7 bits with no parity and 8 bits with parity, and each is refused
    // from the configuration text alone.
    QTest::newRow("7 data bits without parity")
        << u"write --port dev --config 9600,n,7,1 --protocol cr"_s << u"7 data bits"_s;
    QTest::newRow("8 data bits with parity")
        << u"write --port dev --config 9600,e,8,1 --protocol cr"_s << u"8 data bits"_s;
    QTest::newRow("unknown speed")
        << u"write --port dev --config 14400,n,8,1 --protocol cr"_s << u"speed"_s;
    QTest::newRow("three stop bits")
        << u"write --port dev --config 9600,n,8,3 --protocol cr"_s << u"stop bits"_s;
    QTest::newRow("three fields") << u"write --port dev --config 9600,n,8 --protocol cr"_s
                                  << u"speed,parity,data,stop"_s;
    QTest::newRow("unknown protocol")
        << u"write --port dev --config 9600,n,8,1 --protocol lf"_s << u"--protocol 'lf'"_s;
    QTest::newRow("no protocol") << u"write --port dev --config 9600,n,8,1"_s << u"--protocol"_s;
    QTest::newRow("no port") << u"read"_s << u"--port"_s;
    QTest::newRow("no command") << u"--port dev"_s << u"command"_s;
    QTest::newRow("unknown command") << u"erase --port dev"_s << u"erase"_s;
    QTest::newRow("read with a configuration")
        << u"read --port dev --config 9600,n,8,1"_s << u"--config"_s;
    // No slot 5 is named on this bench, so COM5 is refused.
    QTest::newRow("no such slot") << u"read --port dev --port COM5"_s << u"COM5"_s;
    QTest::newRow("bad address") << u"read --port dev --port rfc2217://host"_s << u"rfc2217"_s;
    QTest::newRow("port twice") << u"read --port dev --port dev"_s << u"twice"_s;
    // Slot names compare without regard to case, so COM2 and com2 are one port.
    QTest::newRow("slot twice") << u"read --port COM2 --port com2"_s << u"same port"_s;
    QTest::newRow("unknown option") << u"read --port dev --fast"_s << u"fast"_s;
    // TMP becomes a temporary directory; a link and its target, a doubled slash, and a slot and
    // the path it names each resolve to one port and are refused.
    QTest::newRow("link and its target")
        << u"read --port TMP/link --port TMP/target"_s << u"same port"_s;
    QTest::newRow("double slash") << u"read --port /dev//ttyUSB7 --port /dev/ttyUSB7"_s
                                  << u"same port"_s;
    QTest::newRow("slot and its path")
        << u"read --port COM2 --port /dev/ttyUSB7"_s << u"same port"_s;
    QTest::newRow("two configurations")
        << u"write --port dev --config 9600,n,8,1 --config 4800,n,8,1 --protocol cr"_s
        << u"--config is given twice"_s;
    QTest::newRow("two protocols")
        << u"write --port dev --config 9600,n,8,1 --protocol cr --protocol stx"_s
        << u"--protocol is given twice"_s;
    QTest::newRow("two transcripts")
        << u"read --port dev --transcript a --transcript b"_s << u"--transcript is given twice"_s;
    // The transcript must be openable before any port is touched, so a path inside a missing
    // directory refuses the whole command.
    QTest::newRow("transcript unwritable")
        << u"read --port dev --transcript TMP/no/such/file"_s << u"--transcript"_s;
    // 9600,n,7,1 is well formed but not among the 36 candidates.
    QTest::newRow("tried first, not a candidate")
        << u"read --port dev --try-first 9600,n,7,1"_s << u"not one of the 36"_s;
    QTest::newRow("tried first, not settings")
        << u"read --port dev --try-first fast"_s << u"--try-first 'fast'"_s;
    // Settings compare without regard to case: 9600,N,8,1 is 9600,n,8,1.
    QTest::newRow("tried first twice")
        << u"read --port dev --try-first 9600,n,8,1 --try-first 9600,N,8,1"_s << u"twice"_s;
    QTest::newRow("all and a port") << u"read --all --port dev"_s << u"--all"_s;
    QTest::newRow("ports with all") << u"ports --all"_s << u"--all"_s;
    QTest::newRow("repeat on a read") << u"read --repeat --port dev"_s << u"--repeat"_s;
    // --repeat needs one explicit port; two ports and --all are both refused.
    QTest::newRow("repeat on two ports")
        << u"write --repeat --port dev --port COM2 --config 9600,n,8,1 --protocol cr"_s
        << u"exactly one --port"_s;
    QTest::newRow("repeat on all")
        << u"write --repeat --all --config 9600,n,8,1 --protocol cr"_s << u"exactly one --port"_s;
}

// Nothing reaches a port, and so not a byte reaches a device, unless the whole command line holds.
void TestVarloctl::refusedBeforeAnyPort()
{
    QFETCH(QString, arguments);
    QFETCH(QString, message);

    // A symbolic link, the file it names, and a slot that names a path.
    QTemporaryDir dir;
    // The target has to exist for the link below to name a real file.
    QFile target(dir.filePath(u"target"_s));
    QVERIFY(target.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(target.fileName(), dir.filePath(u"link"_s)));
    CliBench bench;
    bench.add(u"dev"_s, u"1200,o,7,1 cr"_s);
    // Slot 2 names /dev/ttyUSB7 so that COM2 and that path collide in the "slot and its path" row.
    bench.nameSlot(2, u"/dev/ttyUSB7"_s);
    const CliBench::Run run = bench.run(words(arguments.replace(u"TMP"_s, dir.path())));
    // Refusal means status 2, an empty standard output, a message starting with "varloctl: " and
    // not one port made.
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(u"varloctl: "_s) && err.contains(message), qPrintable(err));
    QCOMPARE(bench.portsMade(), 0);
}

namespace {

// COM2 names a USB adapter udev knows, COM3 a network port, COM4 a port another program holds;
// outside the slots another adapter, a modem the user may not open and the console.
void benchWithPorts(CliBench &bench)
{
    // COM1 is left unnamed, so the listing reports it absent.
    bench.nameSlot(2, u"/dev/ttyUSB7"_s);
    bench.nameSlot(3, u"rfc2217://server:4001"_s);
    bench.nameSlot(4, u"/dev/ttyS1"_s);
    // Fields in order: device, by-id link, vendor and product ids, manufacturer, product and
    // serial number; the ids print as four lowercase hex digits, 1234 and 00ab.
    cli::PortFacts adapter{u"/dev/ttyUSB7"_s,
                           u"/dev/serial/by-id/usb-Maker_Cable_A1-port0"_s,
                           0x1234,
                           0x00ab,
                           u"Maker"_s,
                           u"Cable"_s,
                           u"A1"_s};
    CliBench::Facts &facts = bench.facts();
    facts.ports = {adapter};
    // These four carry only a device path, so every other field of theirs prints as "-".
    for (const QString &device :
         {u"/dev/ttyS0"_s, u"/dev/ttyUSB8"_s, u"/dev/ttyACM1"_s, u"/dev/ttyUSB9"_s}) {
        cli::PortFacts other;
        other.device = device;
        facts.ports.append(other);
    }
    facts.consoleDevices = {u"/dev/ttyS0"_s};
    facts.held = {u"/dev/ttyS1"_s};
    facts.denied = {u"/dev/ttyACM1"_s};
    facts.absent = {u"/dev/ttyUSB9"_s}; // unplugged since udev listed it
    // Entries are keyed by the path or address the slots and the listing name, so a slot and its
    // path reach the same simulated device.
    bench.add(u"/dev/ttyUSB7"_s, u"9600,n,8,1 stx"_s);
    bench.add(u"rfc2217://server:4001"_s, u"1200,o,7,2 cr"_s);
    bench.add(u"/dev/ttyS1"_s, u"busy"_s);
    bench.add(u"/dev/ttyUSB8"_s, u"2400,e,7,1 cr"_s);
    bench.add(u"/dev/ttyACM1"_s, u"denied"_s);
    bench.add(u"/dev/ttyS0"_s, u"9600,n,8,1 cr"_s);
}

} // namespace

void TestVarloctl::slotsAndListing()
{
    CliBench bench;
    benchWithPorts(bench);

    // Named slots come first in number order, then the listed devices no slot names; ttyUSB9 is
    // listed but absent, so it is left out.
    QCOMPARE(
        bench.run(words(u"ports"_s)).lines(),
        (QStringList{
            u"COM1\t-\t-\t-\t-\t-\t-\tabsent\t-"_s,
            u"COM2\t/dev/ttyUSB7\t/dev/serial/by-id/usb-Maker_Cable_A1-port0\t1234:00ab\tMaker\t"
            u"Cable\tA1\tpresent\tfree"_s,
            u"COM3\trfc2217://server:4001\t-\t-\t-\t-\t-\tpresent\tnetwork"_s,
            u"COM4\t/dev/ttyS1\t-\t-\t-\t-\t-\tpresent\tin use"_s,
            u"/dev/ttyS0\t/dev/ttyS0\t-\t-\t-\t-\t-\tpresent\tconsole"_s,
            u"/dev/ttyUSB8\t/dev/ttyUSB8\t-\t-\t-\t-\t-\tpresent\tfree"_s,
            u"/dev/ttyACM1\t/dev/ttyACM1\t-\t-\t-\t-\t-\tpresent\tno permission"_s}));
    // The console is never opened, not even to see who holds it.
    QVERIFY(!bench.facts().asked.contains(u"/dev/ttyS0"_s));

    // JSON gives the same seven entries; fields with no value are null rather than missing.
    const QList<QJsonObject> listed = bench.run(words(u"ports --json"_s)).objects();
    QCOMPARE(listed.size(), 7);
    QCOMPARE(listed[0], (QJsonObject{{u"port"_s, u"COM1"_s},
                                     {u"device"_s, QJsonValue()},
                                     {u"by_id"_s, QJsonValue()},
                                     {u"vendor_id"_s, QJsonValue()},
                                     {u"product_id"_s, QJsonValue()},
                                     {u"manufacturer"_s, QJsonValue()},
                                     {u"product"_s, QJsonValue()},
                                     {u"serial_number"_s, QJsonValue()},
                                     {u"present"_s, false},
                                     {u"access"_s, QJsonValue()}}));
    // The ids become hex strings; 0x00ab keeps its leading zeros as "00ab".
    QCOMPARE(listed[1][u"vendor_id"_s], u"1234"_s);
    QCOMPARE(listed[1][u"product_id"_s], u"00ab"_s);
    QCOMPARE(listed[1][u"by_id"_s], u"/dev/serial/by-id/usb-Maker_Cable_A1-port0"_s);
    QCOMPARE(listed[3][u"access"_s], u"in use"_s);

    // The slots' directory is asked from every port's thread at once.
    const CliBench::Run read = bench.run(words(u"read --port com2 --port COM3 --port COM4"_s));
    // Each line is named as typed, lowercase com2 included, and the held COM4 makes the run's
    // status 3.
    QCOMPARE(read.lines(), (QStringList{u"com2\t9600,n,8,1\tstx"_s, u"COM3\t1200,o,7,2\tcr"_s,
                                        u"COM4\tPorta COM selecionada está sendo utilizada."_s}));
    QCOMPARE(read.status, 3);
}

// --all works on every present port but the console; a port another program holds is reported
// without being opened.
void TestVarloctl::allPorts()
{
    CliBench bench;
    benchWithPorts(bench);
    // The console ttyS0 and the absent ttyUSB9 are skipped; the denied ttyACM1 fails to open with
    // 8020, so the status is 4.
    const CliBench::Run read = bench.run(words(u"read --all"_s));
    QCOMPARE(read.lines(), (QStringList{u"COM2\t9600,n,8,1\tstx"_s, u"COM3\t1200,o,7,2\tcr"_s,
                                        u"COM4\tPorta COM selecionada está sendo utilizada."_s,
                                        u"/dev/ttyUSB8\t2400,e,7,1\tcr"_s,
                                        u"/dev/ttyACM1\tErro: 8020 - /dev/ttyACM1 falhou."_s}));
    QCOMPARE(read.status, 4);
    // Four ports are made, COM2, COM3, ttyUSB8 and ttyACM1, since the held COM4 is reported
    // without being opened.
    QCOMPARE(bench.portsMade(), 4);

    const CliBench::Run write =
        bench.run(words(u"write --all --json --config 4800,n,8,2 --protocol cr"_s));
    const QList<QJsonObject> objects = write.objects();
    QCOMPARE(objects.size(), 5);
    // Indices 0, 1 and 3 are COM2, COM3 and ttyUSB8, the ports with devices; portsMade counts
    // across runs, so the write adds another 4.
    for (int i : {0, 1, 3})
        QVERIFY2(objects[i][u"written"_s].toBool(), qPrintable(objects[i][u"port"_s].toString()));
    QCOMPARE(bench.portsMade(), 8);

    CliBench none;
    // A bench with no slots and no listed ports leaves --all with nothing to work on, which exits
    // 1 with an error.
    const CliBench::Run nothing = none.run(words(u"read --all"_s));
    QCOMPARE(nothing.status, 1);
    QVERIFY(nothing.err.contains("no serial port"));
}

// A device at the last candidate is read with one probe when its settings are tried first.
void TestVarloctl::triedFirst()
{
    CliBench bench;
    bench.add(u"dev"_s, u"38400,n,8,2 stx"_s);
    const QList<QJsonObject> plain = bench.run(words(u"read --json --port dev"_s)).objects();
    // Two settings are tried first: 9600,n,8,1 misses and 38400,N,8,2 finds the device whatever
    // its case.
    const CliBench::Run first = bench.run(
        words(u"read --json --port dev --try-first 9600,n,8,1 --try-first 38400,N,8,2"_s));
    QCOMPARE(first.status, 0);
    QCOMPARE(first.objects().size(), 1);
    // The found settings are reported in lowercase.
    QCOMPARE(first.objects()[0][u"settings"_s], u"38400,n,8,2"_s);
    const double tried = first.objects()[0][u"elapsed"_s].toDouble();
    const double whole = plain[0][u"elapsed"_s].toDouble();
    // Two probes and the read against 36 probes and the read.
    QVERIFY2(tried < 1.2 && whole > 4, qPrintable(u"%1 s, %2 s"_s.arg(tried).arg(whole)));
}

// Every byte each way, in order and in time, at the settings it went at; the port's name when
// several ports share the file. Keeping it changes no time of the exchange.
void TestVarloctl::transcript()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wire.jsonl"_s);
    CliBench bench;
    bench.add(u"dev"_s, u"1200,o,7,2 stx"_s);
    // The same device is read without and with a transcript, so the two elapsed times must be
    // exactly equal.
    const QList<QJsonObject> plain = bench.run(words(u"read --json --port dev"_s)).objects();
    const CliBench::Run read = bench.run(words(u"read --json --port dev --transcript "_s + path));
    QCOMPARE(read.status, 0);
    QCOMPARE(read.objects()[0][u"elapsed"_s], plain[0][u"elapsed"_s]);

    const QList<TranscriptEntry> lines = readTranscript(path);
    // The expected host and device traffic are both built from this shared byte sequence;
    // trafficOf with an empty name takes the entries written without a port name.
    const QByteArray command = "\x22MleonZvlj";
    QCOMPARE(trafficOf(lines, QString()).host, QByteArray("UU") + command +
                                                   "\x22"
                                                   "F");
    const QByteArray device = trafficOf(lines, QString()).device;
    QCOMPARE(device.left(12), QByteArray("U") + command + "\x06");
    QCOMPARE(device.size(), 15); // and the format, speed and check bytes
    // The first entry went at 1200,o,7,1, the candidate before the device's own 1200,o,7,2, so
    // each entry carries the settings it went at.
    QCOMPARE(lines.first().settings, u"1200,o,7,1"_s);
    QCOMPARE(lines.last().settings, u"1200,o,7,2"_s);
    QVERIFY(lines.first().port.isEmpty());
    // Times never go backwards through the file.
    for (qsizetype i = 1; i < lines.size(); ++i)
        QVERIFY2(lines[i].t >= lines[i - 1].t, qPrintable(QString::number(i)));
    // The 0.7 s pause lies between the command and its answer.
    const auto firstAck = std::find_if(lines.begin(), lines.end(), [](const TranscriptEntry &line) {
        return !line.fromHost && line.byte == '\x06';
    });
    // 0.1 s for the missed first candidate plus the 0.7 s pause, so the first ACK comes after 0.8
    // s.
    QVERIFY(firstAck != lines.end() && firstAck->t > 0.1 + 0.7);

    // With two ports each entry names its port; the host traffic differs only in its leading
    // bytes, two for dev against one for other, whose device sits at the first candidate.
    bench.add(u"other"_s, u"1200,o,7,1 cr"_s);
    QCOMPARE(bench.run(words(u"read --port dev --port other --transcript "_s + path)).status, 0);
    const QList<TranscriptEntry> both = readTranscript(path);
    QCOMPARE(trafficOf(both, u"dev"_s).host, QByteArray("UU") + command +
                                                 "\x22"
                                                 "F");
    QCOMPARE(trafficOf(both, u"other"_s).host, QByteArray("U") + command +
                                                   "\x22"
                                                   "F");
    // No portless entry remains, so the earlier run's file was rewritten rather than appended to.
    const Traffic portless = trafficOf(both, QString());
    QCOMPARE(portless.host.size() + portless.device.size(), 0);
}

// Devices come and go on one port: each is written and checked with its running number, the
// port may vanish meanwhile, a device that refuses the write is reported and the loop goes on,
// and the end comes with the signal.
void TestVarloctl::repeatOneAfterAnother()
{
    CliBench bench;
    // In virtual seconds: the port is missing until 5, a device until 25, a silent line, missing
    // again, denied for half a second, a second device at 30, a refusing one at 50, and silence
    // from 70 until the stop at 80.
    bench.addVisits(u"dev"_s, {{0, u"gone"_s},
                               {5, u"19200,e,7,2 cr"_s},
                               {25, u"nothing"_s},
                               {28, u"gone"_s},
                               {29.5, u"denied"_s}, // until udev gives the node its group
                               {30, u"19200,e,7,2 cr"_s},
                               {50, u"2400,o,7,1 stx nak-write"_s},
                               {70, u"nothing"_s}});
    bench.stopAt(80);
    const CliBench::Run run =
        bench.run(words(u"write --repeat --json --port dev --config 9600,n,8,1 --protocol stx"_s));
    // Status 1 comes from the refusing device; the half second of denial is waited out and does
    // not end the loop.
    QCOMPARE(run.status, 1);
    const QList<QJsonObject> objects = run.objects();
    // Three device results and a final summary object.
    QCOMPARE(objects.size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(objects[i][u"device"_s], i + 1);
    QCOMPARE(objects[0][u"status"_s], u"Varlo configurado com sucesso"_s);
    QCOMPARE(objects[1][u"status"_s], u"Varlo configurado com sucesso"_s);
    QCOMPARE(objects[2][u"written"_s], false);
    QCOMPARE(objects[2][u"detail"_s], u"Erro - <NAK>"_s);
    QCOMPARE(objects[3], (QJsonObject{{u"configured"_s, 2}, {u"failed"_s, 1}}));
    const sim::Word target = sim::Word::forLine(*sim::Line::fromText(u"9600,n,8,1"_s), true);
    // Every visit takes a number, so the first device is dev#2, the second dev#6 and the refusing
    // one dev#7.
    QVERIFY(bench.device(u"dev#2"_s).word() == target);
    QVERIFY(bench.device(u"dev#6"_s).word() == target);
    QVERIFY(!(bench.device(u"dev#7"_s).word() == target));
    // The second device sits where the first one was found: one probe finds it, where the
    // first took 28.
    const double first = objects[0][u"elapsed"_s].toDouble();
    const double second = objects[1][u"elapsed"_s].toDouble();
    QVERIFY2(second < first - 2, qPrintable(u"%1 s, %2 s"_s.arg(first).arg(second)));

    // In text output each device's line starts with its running number, and a summary line ends
    // the run.
    const CliBench::Run text = [] {
        CliBench again;
        again.addVisits(u"dev"_s, {{0, u"19200,e,7,2 cr"_s}, {20, u"nothing"_s}});
        again.stopAt(30);
        return again.run(words(u"write --repeat --port dev --config 9600,n,8,1 --protocol cr"_s));
    }();
    QCOMPARE(text.status, 0);
    QCOMPARE(text.lines(), (QStringList{u"1\tdev\t9600,n,8,1\tcr\tVarlo configurado com sucesso"_s,
                                        u"configured 1, failed 0"_s}));
}

// A port held by another program, or one the user may not open from the start, is no absence
// to wait out: the loop ends with it.
void TestVarloctl::repeatEndsOnAFailingPort()
{
    CliBench bench;
    // A device until second 20, then the port is held: the device is reported, then the held port,
    // and the loop ends there with status 3.
    bench.addVisits(u"dev"_s, {{0, u"19200,e,7,2 cr"_s}, {20, u"busy"_s}});
    const QString write = u"write --repeat --port dev --config 9600,n,8,1 --protocol cr"_s;
    const CliBench::Run run = bench.run(words(write));
    QCOMPARE(run.lines(), (QStringList{u"1\tdev\t9600,n,8,1\tcr\tVarlo configurado com sucesso"_s,
                                       u"dev\tPorta COM selecionada está sendo utilizada."_s,
                                       u"configured 1, failed 0"_s}));
    QCOMPARE(run.status, 3);

    CliBench denied;
    // Denied from the start: nothing is configured, and the open error names the visit's device,
    // dev#1.
    denied.addVisits(u"dev"_s, {{0, u"denied"_s}});
    const CliBench::Run refused = denied.run(words(write));
    QCOMPARE(refused.lines(),
             (QStringList{u"dev\tErro: 8020 - dev#1 falhou."_s, u"configured 0, failed 0"_s}));
    QCOMPARE(refused.status, 4);
}

QTEST_GUILESS_MAIN(TestVarloctl)
#include "tst_varloctl.moc"
