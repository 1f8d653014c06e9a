#include "cli_bench.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kWrite9600n81Stx = u"--config 9600,n,8,1 --protocol stx"_s;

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
};

void TestVarloctl::readLines_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("status");

    QTest::newRow("first candidate") << u"1200,o,7,1 cr"_s << u"dev\t1200,o,7,1\tcr"_s << 0;
    QTest::newRow("23rd candidate") << u"9600,n,8,1 cr"_s << u"dev\t9600,n,8,1\tcr"_s << 0;
    QTest::newRow("last candidate") << u"38400,n,8,2 stx"_s << u"dev\t38400,n,8,2\tstx"_s << 0;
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
    QCOMPARE(read.status, 4);
    QList<QJsonObject> objects = read.objects();
    QCOMPARE(objects.size(), 4);
    for (QJsonObject &object : objects) {
        QVERIFY(object.take(u"elapsed"_s).isDouble());
        QVERIFY(!object.contains(u"written"_s));
    }
    QCOMPARE(objects[0], (QJsonObject{{u"port"_s, u"found"_s},
                                      {u"found"_s, true},
                                      {u"settings"_s, u"19200,o,7,2"_s},
                                      {u"protocol"_s, u"stx"_s},
                                      {u"status"_s, u"OK - Aguardando nova configuração"_s}}));
    QCOMPARE(objects[1], (QJsonObject{{u"port"_s, u"silent"_s},
                                      {u"found"_s, false},
                                      {u"settings"_s, QJsonValue()},
                                      {u"protocol"_s, QJsonValue()},
                                      {u"status"_s, u"Varlo não conectado"_s}}));
    QCOMPARE(objects[2][u"status"_s], u"Porta COM selecionada está sendo utilizada."_s);
    QVERIFY(!objects[2].contains(u"error"_s));
    QCOMPARE(objects[3][u"status"_s], u"Erro: 8021 - gone falhou."_s);
    QCOMPARE(objects[3][u"error"_s], 8021);

    bench.add(u"refuses"_s, u"19200,e,7,2 cr nak-write"_s);
    const CliBench::Run write =
        bench.run(words(u"write --json --port found --port refuses "_s + kWrite9600n81Stx));
    QCOMPARE(write.status, 1);
    objects = write.objects();
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[0][u"written"_s], true);
    QCOMPARE(objects[0][u"settings"_s], u"9600,n,8,1"_s);
    QCOMPARE(objects[0][u"status"_s], u"Varlo configurado com sucesso"_s);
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
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QString name = u"p%1"_s.arg(i);
        bench.add(name, devices[i]);
        arguments << u"--port"_s << name;
    }
    const CliBench::Run run = bench.run(arguments);
    QCOMPARE(run.status, status);
    const QStringList lines = run.lines();
    QCOMPARE(lines.size(), devices.size());
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QString line = lines[i];
        QVERIFY2(line.startsWith(u"p%1\t"_s.arg(i)), qPrintable(line));
        if (devices[i] == u"2400,o,7,1 cr")
            QCOMPARE(line, u"p%1\t2400,o,7,1\tcr"_s.arg(i));
        if (devices[i].contains(u"hang-up"))
            QVERIFY2(line.contains(u"\tErro: 8023 - "_s), qPrintable(line));
    }
}

void TestVarloctl::refusedBeforeAnyPort_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("message");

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
    QTest::newRow("no such slot") << u"read --port dev --port COM5"_s << u"COM5"_s;
    QTest::newRow("bad address") << u"read --port dev --port rfc2217://host"_s << u"rfc2217"_s;
    QTest::newRow("port twice") << u"read --port dev --port dev"_s << u"twice"_s;
    QTest::newRow("slot twice") << u"read --port COM2 --port com2"_s << u"twice"_s;
    QTest::newRow("unknown option") << u"read --port dev --fast"_s << u"fast"_s;
}

// Nothing reaches a port, and so not a byte reaches a device, unless the whole command line holds.
void TestVarloctl::refusedBeforeAnyPort()
{
    QFETCH(QString, arguments);
    QFETCH(QString, message);

    CliBench bench;
    bench.add(u"dev"_s, u"1200,o,7,1 cr"_s);
    const CliBench::Run run = bench.run(words(arguments));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(u"varloctl: "_s) && err.contains(message), qPrintable(err));
    QCOMPARE(bench.portsMade(), 0);
}

void TestVarloctl::slotsAndListing()
{
    CliBench bench;
    bench.nameSlot(2, u"/dev/ttyUSB7"_s);
    bench.nameSlot(3, u"rfc2217://server:4001"_s);
    bench.nameSlot(4, u"/dev/ttyS1"_s);
    bench.add(u"/dev/ttyUSB7"_s, u"9600,n,8,1 stx"_s);
    bench.add(u"rfc2217://server:4001"_s, u"1200,o,7,2 cr"_s);
    bench.add(u"/dev/ttyS1"_s, u"busy"_s);

    QCOMPARE(
        bench.run(words(u"ports"_s)).lines(),
        (QStringList{u"COM1\t-\tabsent"_s, u"COM2\t/dev/ttyUSB7\tpresent"_s,
                     u"COM3\trfc2217://server:4001\tpresent"_s, u"COM4\t/dev/ttyS1\tpresent"_s}));
    const QList<QJsonObject> listed = bench.run(words(u"ports --json"_s)).objects();
    QCOMPARE(listed.size(), 4);
    QCOMPARE(
        listed[0],
        (QJsonObject{{u"port"_s, u"COM1"_s}, {u"device"_s, QJsonValue()}, {u"present"_s, false}}));
    QCOMPARE(listed[1],
             (QJsonObject{
                 {u"port"_s, u"COM2"_s}, {u"device"_s, u"/dev/ttyUSB7"_s}, {u"present"_s, true}}));

    // The slots' directory is asked from every port's thread at once.
    const CliBench::Run read = bench.run(words(u"read --port com2 --port COM3 --port COM4"_s));
    QCOMPARE(read.lines(), (QStringList{u"com2\t9600,n,8,1\tstx"_s, u"COM3\t1200,o,7,2\tcr"_s,
                                        u"COM4\tPorta COM selecionada está sendo utilizada."_s}));
    QCOMPARE(read.status, 3);
}

QTEST_GUILESS_MAIN(TestVarloctl)
#include "tst_varloctl.moc"
