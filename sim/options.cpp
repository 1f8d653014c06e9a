/*
 * Turns varlo-sim's arguments into Options, or into a Leave carrying the exit status and text when
 * the program must end first. Options are checked in a fixed order: parse errors, --help, stray
 * arguments, exactly one transport, then the device's settings, output protocol and faults. The
 * first failure wins and is reported in one message that points to --help.
 */
#include "sim/options.h"

#include <QCommandLineParser>

namespace {

// The exit status of every bad command line.
constexpr int kBadArgument = 2;

Leave bad(const QString &message)
{
    return {kBadArgument,
            QStringLiteral("varlo-sim: %1\nTry 'varlo-sim --help' for more information.\n")
                .arg(message)};
}

QString helpText(const QCommandLineParser &parser)
{
    // Qt's generated option help, followed by the fault table and the notes on what each transport
    // lets the device see.
    QString text = parser.helpText();
    text += QStringLiteral("\nFaults (--fault NAME, as many as wanted):\n");
    for (const QString &line : sim::Faults::descriptions())
        text += QStringLiteral("  %1\n").arg(line);
    text += QStringLiteral(
        "\nOn a pseudo-terminal the device sees the host's speed, stop bits and odd parity,\n"
        "but no data bits and no parity enable: 7 data bits with even parity looks like\n"
        "8 data bits without parity at the same speed and stop bits.\n"
        "Over RFC 2217 the device sees the host's exact settings, data bits and parity\n"
        "included, and serves one client at a time; another one is told\n"
        "\"Port already in use\" and closed.\n"
        "After hang-up-after=N the program removes PATH, or stops listening, and ends.\n");
    return text;
}

} // namespace

std::variant<Options, Leave> parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated Varlo on a pseudo-terminal, where PATH becomes a serial port with the device "
        "at its other end, or behind a serial device server speaking Telnet with the COM-PORT "
        "option (RFC 2217). Prints the port's device path or the server's address, then runs "
        "until SIGINT or SIGTERM."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Make PATH a symbolic link to the port."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Serve the device over RFC 2217 at ADDRESS, rfc2217://HOST:PORT with HOST "
                       "an IP address or localhost; PORT 0 takes a free port."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("The device's line settings at start: speed,parity,data,stop "
                       "with 8 data bits and n, or 7 and e or o (default 9600,n,8,1)."),
        QStringLiteral("SETTINGS"), QStringLiteral("9600,n,8,1"));
    const QCommandLineOption protocol(
        QStringLiteral("protocol"),
        QStringLiteral("The device's data output at start: cr (data + CR) "
                       "or stx (STX, data, ETX, BCC); default cr."),
        QStringLiteral("cr|stx"), QStringLiteral("cr"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Misbehave as NAME says (list below)."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption transcript(
        QStringLiteral("transcript"),
        QStringLiteral("Write every byte each way as JSON Lines to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("A line per exchange on standard error."));
    parser.addOptions({help, link, listen, config, protocol, fault, transcript, verbose});

    // parse() rather than process(), so errors come back as a Leave instead of Qt ending the
    // program itself.
    if (!parser.parse(arguments))
        return bad(parser.errorText());
    // Checked before the other rules, so --help works even without --link or --listen.
    if (parser.isSet(help))
        return Leave{0, helpText(parser)};
    if (!parser.positionalArguments().isEmpty())
        return bad(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    Options options;
    // Both set or neither set is an error: exactly one transport.
    if (parser.isSet(link) == parser.isSet(listen))
        return bad(QStringLiteral("one of --link PATH and --listen ADDRESS is required"));
    options.linkPath = parser.value(link);
    // Catches an explicit empty value such as --link=, which the parser accepts.
    if (parser.isSet(link) && options.linkPath.isEmpty())
        return bad(QStringLiteral("--link needs a PATH"));
    if (parser.isSet(listen)) {
        options.listen = sim::parseListenAddress(parser.value(listen));
        if (!options.listen)
            return bad(QStringLiteral("--listen '%1' is not rfc2217://HOST:PORT with HOST an IP "
                                      "address or localhost")
                           .arg(parser.value(listen)));
    }

    // With no --config the default "9600,n,8,1" is read. fromText() alone would accept
    // "9600,e,8,1"; heldByDevice() rejects it here.
    const auto line = sim::Line::fromText(parser.value(config));
    if (!line || !line->heldByDevice())
        return bad(
            QStringLiteral("--config '%1' is not a setting of the device (speed,parity,data,stop "
                           "with 8 data bits and n, or 7 and e or o; speeds 1200 to 38400)")
                .arg(parser.value(config)));
    const QString output = parser.value(protocol);
    if (output != QLatin1String("cr") && output != QLatin1String("stx"))
        return bad(QStringLiteral("--protocol must be cr or stx, not '%1'").arg(output));
    // The word holds the start settings and whether output is STX framed; any value other than cr
    // or stx was refused above.
    options.word = sim::Word::forLine(*line, output == QLatin1String("stx"));

    // --fault may repeat; the first unknown name stops the parse. With hang-up-after given twice,
    // the last count stays.
    for (const QString &name : parser.values(fault))
        if (!options.faults.set(name))
            return bad(QStringLiteral("unknown fault '%1' (see --help)").arg(name));

    // Empty when --transcript is absent, and main() then opens no file.
    options.transcriptPath = parser.value(transcript);
    options.verbose = parser.isSet(verbose);
    return options;
}
