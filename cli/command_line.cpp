#include "command_line.h"

#include "help_text.h"
#include "port_result.h"

#include <QCommandLineParser>

namespace cli {

namespace {

Leave bad(const QString &message)
{
    return {
        exitstatus::kUsage,
        QStringLiteral("varloctl: %1\nTry 'varloctl --help' for more information.\n").arg(message)};
}

std::optional<Command> commandNamed(const QString &name)
{
    if (name == u"ports")
        return Command::Ports;
    if (name == u"read")
        return Command::Read;
    if (name == u"write")
        return Command::Write;
    return std::nullopt;
}

// The ports of --port, each once; or why they cannot be used.
std::variant<QList<PortRequest>, QString> portRequests(const QStringList &names)
{
    QList<PortRequest> requests;
    for (const QString &name : names) {
        const auto target = parsePortTarget(name);
        if (const auto *why = std::get_if<QString>(&target))
            return *why;
        const PortTarget &port = std::get<PortTarget>(target);
        for (const PortRequest &earlier : requests)
            if (earlier.target.commPort == port.commPort &&
                earlier.target.deviceName == port.deviceName)
                // Two threads on one device would find it held by each other.
                return QStringLiteral("--port '%1' is given twice").arg(name);
        requests.append({name, port});
    }
    return requests;
}

} // namespace

std::variant<Invocation, Leave> parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The help text is written out whole (helpText()); the options need no descriptions here.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("P"));
    const QCommandLineOption config(QStringLiteral("config"), QString(),
                                    QStringLiteral("SETTINGS"));
    const QCommandLineOption protocol(QStringLiteral("protocol"), QString(),
                                      QStringLiteral("NAME"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    parser.addOptions({help, port, config, protocol, json, quiet});

    if (!parser.parse(QStringList{QStringLiteral("varloctl")} + arguments))
        return bad(parser.errorText());
    if (parser.isSet(help))
        return Leave{exitstatus::kSuccess, helpText()};

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return bad(QStringLiteral("a command is needed: ports, read or write"));
    if (words.size() > 1)
        return bad(QStringLiteral("unexpected argument '%1'").arg(words.at(1)));
    const std::optional<Command> command = commandNamed(words.first());
    if (!command)
        return bad(
            QStringLiteral("unknown command '%1' (ports, read or write)").arg(words.first()));

    Invocation invocation;
    invocation.command = *command;
    invocation.json = parser.isSet(json);
    invocation.quiet = parser.isSet(quiet);

    const bool writing = *command == Command::Write;
    if (!writing && (parser.isSet(config) || parser.isSet(protocol)))
        return bad(QStringLiteral("--config and --protocol belong to write"));
    if (*command == Command::Ports) {
        if (parser.isSet(port))
            return bad(QStringLiteral("ports lists COM1 to COM4 and takes no --port"));
        return invocation;
    }

    if (!parser.isSet(port))
        return bad(QStringLiteral("%1 needs at least one --port").arg(words.first()));
    const auto requests = portRequests(parser.values(port));
    if (const auto *why = std::get_if<QString>(&requests))
        return bad(*why);
    invocation.ports = std::get<QList<PortRequest>>(requests);

    if (writing) {
        if (!parser.isSet(config) || !parser.isSet(protocol))
            return bad(QStringLiteral("write needs --config and --protocol"));
        const auto requested = parseRequestedConfig(parser.value(config), parser.value(protocol));
        if (const auto *why = std::get_if<QString>(&requested))
            return bad(*why);
        invocation.write = std::get<RequestedConfig>(requested);
    }
    return invocation;
}

} // namespace cli
