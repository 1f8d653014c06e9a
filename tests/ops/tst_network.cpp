// The configurator against a device behind a serial device server (RFC 2217), in real time,
// through the system's own port layer: varlo-sim's own server, which hands the device the exact
// settings, and ser2net in front of varlo-sim on a pseudo-terminal.
#include "ops/search.h"
#include "tests/ops/live_rig.h"
#include "tests/ops/window_probe.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/transcript_reader.h"

#include <QTest>

namespace {

// The progress bar's values for a device found where the count is `found`: one per stop-bits
// value tried (twelve per speed, six of them admissible), then the fill from there to 132.
QList<int> progressValues(int found)
{
    QList<int> values;
    for (int speedBase = 0; values.isEmpty() || values.last() != found; speedBase += 22)
        for (int step : {4, 5, 7, 8, 11, 12, 14, 15, 18, 19, 21, 22})
            if (values.isEmpty() || values.last() != found)
                values << speedBase + step;
    for (int value = found; value <= 132; ++value)
        values << value;
    return values;
}

// The settings of each probe ("U", in no other message of the host) the device heard.
QStringList probes(const QString &transcript)
{
    QStringList settings;
    for (const TranscriptEntry &entry : readTranscript(transcript))
        if (entry.fromHost && entry.byte == 'U')
            settings << entry.settings;
    return settings;
}

} // namespace

class TestNetwork : public QObject
{
    Q_OBJECT

private slots:
    void startUpFindsTheDevice_data();
    void startUpFindsTheDevice();
    void writeThenReadFindsTheNewSettings();
    void readThroughSer2net();
};

void TestNetwork::startUpFindsTheDevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("candidate");
    QTest::addColumn<int>("progress");

    // On a pseudo-terminal this device answers two candidates earlier, at 9600,e,7,1.
    QTest::newRow("9600,n,8,1") << "9600,n,8,1" << 23 << 87;
    QTest::newRow("1200,o,7,1") << "1200,o,7,1" << 1 << 4;
}

void TestNetwork::startUpFindsTheDevice()
{
    QFETCH(QString, device);
    QFETCH(int, candidate);
    QFETCH(int, progress);

    SimProcess sim({"--config", device}, SimProcess::Transport::Rfc2217);
    QVERIFY(sim.path().startsWith("rfc2217://"));
    LiveRig rig(sim.path());
    QVERIFY(rig.window.load());

    QCOMPARE(rig.window.ConfigAtual(), device);
    QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(probe::panel(rig.window, 2), device);
    QCOMPARE(rig.view.progressValues(), progressValues(progress));
    QCOMPARE(probes(sim.transcript()), ops::candidateSettings().first(candidate));
    QVERIFY(!rig.window.serialPort().portOpen());
}

// 2400,n,8,2 is the 12th candidate; before it comes 2400,e,7,2, which a pseudo-terminal
// would take for it.
void TestNetwork::writeThenReadFindsTheNewSettings()
{
    SimProcess sim({"--config", "1200,o,7,1"}, SimProcess::Transport::Rfc2217);
    LiveRig rig(sim.path());
    QVERIFY(rig.window.load());
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("1200,o,7,1"));

    for (ops::Option option : {ops::Option::Speed2400, ops::Option::DataBits8,
                               ops::Option::StopBits2, ops::Option::ProtocolStx})
        rig.view.selectOption(option);
    ops::Configura(rig.session);
    QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("Varlo configurado com sucesso"));
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("2400,n,8,2"));

    ops::Verifica(rig.session);
    QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("2400,n,8,2"));
    QCOMPARE(probe::selectedOptions(rig.window),
             (QStringList{"opt2400", "optNenhum", "opt8bit", "opt2stop", "optSTX"}));
    QCOMPARE(probes(sim.transcript()),
             QStringList{"1200,o,7,1"} + ops::candidateSettings().first(12));
}

// Behind ser2net the device is on a pseudo-terminal, where it sees the speed, the stop bits
// and odd parity or not: enough for 1200,o,7,1, the first candidate.
void TestNetwork::readThroughSer2net()
{
    SimProcess sim({"--config", "1200,o,7,1", "--protocol", "stx"});
    QVERIFY(sim.path().startsWith("/dev/"));
    Ser2netProcess ser2net(sim.path());
    if (const QString why = ser2net.start(); !why.isEmpty())
        QSKIP(qPrintable(why));

    LiveRig rig(ser2net.address());
    rig.window.show();
    ops::Verifica(rig.session);

    QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("1200,o,7,1"));
    QCOMPARE(probe::panel(rig.window, 3), QStringLiteral("<STX>"));
    QCOMPARE(probes(sim.transcript()), QStringList{"1200,o,?,1"});
    QVERIFY(!rig.window.serialPort().portOpen());
}

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
