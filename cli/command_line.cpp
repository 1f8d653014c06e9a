/*
 * Turns varloctl's arguments into an Invocation, or into a Leave that ends the program with a
 * status and text. parseCommandLine checks in a fixed order: parse errors, help, the single
 * command word, single-valued options given twice, options that belong to another command, then
 * the choice of ports, --try-first, the transcript, --repeat and, for write, the requested
 * configuration. The first check that fails returns a usage error, so later problems go
 * unreported. The helpers return either the parsed list or a reason string, which the caller wraps
 * with usageError.
 */
#include "cli/command_line.h"

#include "cli/help_text.h"
#include "cli/port_result.h"
#include "ops/search.h"

#include <QCommandLineParser>

namespace cli {

namespace {

// The match is exact and case-sensitive; any other word, an empty one included, gives nullopt so
// the caller can quote it in the error.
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

// The ports of --port, or why one cannot be used. Two names for one port are told apart later,
// where the machine's slots are known.
std::variant<QList<PortRequest>, QString> portRequests(const QStringList &names)
{
    QList<PortRequest> requests;
    // Stops at the first name parsePortTarget rejects and returns its reason; no names give an
    // empty list.
    for (const QString &name : names) {
        const auto target = parsePortTarget(name);
        if (const auto *why = std::get_if<QString>(&target))
            return *why;
        // Each request keeps the name as typed beside its parsed target.
        requests.append({name, std::get<PortTarget>(target)});
    }
    return requests;
}

// The settings of --try-first in lower case, each one of the 36 the search tries.
std::variant<QStringList, QString> triedFirst(const QStringList &values)
{
    QStringList settings;
    for (const QString &value : values) {
        // Lower-casing first makes 9600,N,8,1 and 9600,n,8,1 one setting, both for the candidate
        // check and for duplicates: giving both is rejected as given twice.
        const QString lower = value.toLower();
        if (!ops::isSearchCandidate(lower))
            return QStringLiteral("--try-first '%1': not one of the 36 settings the search tries "
                                  "(such as 9600,n,8,1; 7 data bits go with e or o, 8 with n)")
                .arg(value);
        if (settings.contains(lower))
            return QStringLiteral("--try-first '%1' is given twice").arg(value);
        // The settings keep the order in which they were given.
        settings.append(lower);
    }
    return settings;
}

} // namespace

Leave usageError(const QString &message)
{
    return {
        exitstatus::kUsage,
        QStringLiteral("varloctl: %1\nTry 'varloctl --help' for more information.\n").arg(message)};
}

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
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption tryFirst(QStringLiteral("try-first"), QString(),
                                      QStringLiteral("SETTINGS"));
    const QCommandLineOption transcript(QStringLiteral("transcript"), QString(),
                                        QStringLiteral("FILE"));
    const QCommandLineOption repeat(QStringLiteral("repeat"));
    parser.addOptions(
        {help, port, all, config, protocol, tryFirst, transcript, repeat, json, quiet});

    // The parser treats the first element as the program name, so one is prepended; without it the
    // first real argument would be lost.
    if (!parser.parse(QStringList{QStringLiteral("varloctl")} + arguments))
        return usageError(parser.errorText());
    // Help is checked before every other rule, so --help together with an unknown command or stray
    // options still succeeds.
    if (parser.isSet(help))
        return Leave{exitstatus::kSuccess, helpText()};

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(QStringLiteral("a command is needed: ports, read or write"));
    // Only the first extra word is named in the message.
    if (words.size() > 1)
        return usageError(QStringLiteral("unexpected argument '%1'").arg(words.at(1)));
    const std::optional<Command> command = commandNamed(words.first());
    if (!command)
        return usageError(
            QStringLiteral("unknown command '%1' (ports, read or write)").arg(words.first()));
    // One value each: with two, which the user meant is anybody's guess.
    for (const QCommandLineOption *once : {&config, &protocol, &transcript})
        if (parser.values(*once).size() > 1)
            return usageError(QStringLiteral("--%1 is given twice").arg(once->names().first()));

    Invocation invocation;
    invocation.command = *command;
    invocation.json = parser.isSet(json);
    invocation.quiet = parser.isSet(quiet);

    const bool writing = *command == Command::Write;
    // Checked before the ports branch, so "ports --config x" gets this message rather than the
    // ports one.
    if (!writing && (parser.isSet(config) || parser.isSet(protocol)))
        return usageError(QStringLiteral("--config and --protocol belong to write"));
    if (!writing && parser.isSet(repeat))
        return usageError(QStringLiteral("--repeat belongs to write"));
    // The ports command takes none of the port or search options; the other fields keep their
    // defaults.
    if (*command == Command::Ports) {
        for (const QCommandLineOption *option : {&port, &all, &tryFirst, &transcript})
            if (parser.isSet(*option))
                return usageError(QStringLiteral("ports lists the serial ports and takes no --%1")
                                      .arg(option->names().first()));
        return invocation;
    }

    invocation.allPorts = parser.isSet(all);
    // Exactly one of --all and --port is needed: both, or neither, is an error.
    if (invocation.allPorts && parser.isSet(port))
        return usageError(QStringLiteral("--all and --port do not go together"));
    if (!invocation.allPorts && !parser.isSet(port))
        return usageError(
            QStringLiteral("%1 needs at least one --port, or --all").arg(words.first()));
    // With --all no --port is given, so this yields an empty list.
    const auto requests = portRequests(parser.values(port));
    if (const auto *why = std::get_if<QString>(&requests))
        return usageError(*why);
    invocation.ports = std::get<QList<PortRequest>>(requests);

    // Without --try-first the list is empty.
    const auto first = triedFirst(parser.values(tryFirst));
    if (const auto *why = std::get_if<QString>(&first))
        return usageError(*why);
    invocation.tryFirst = std::get<QStringList>(first);
    invocation.transcriptPath = parser.value(transcript);
    // value() is also empty when the option is absent, so isSet separates a missing option from an
    // empty file name.
    if (parser.isSet(transcript) && invocation.transcriptPath.isEmpty())
        return usageError(QStringLiteral("--transcript needs a file name"));

    invocation.repeat = parser.isSet(repeat);
    // With --all the list of ports is empty, so --repeat together with --all fails here too.
    if (invocation.repeat && invocation.ports.size() != 1)
        return usageError(QStringLiteral("--repeat works on exactly one --port"));

    if (writing) {
        // Both are required together; parseRequestedConfig checks them as a pair, and its reason
        // becomes the usage error.
        if (!parser.isSet(config) || !parser.isSet(protocol))
            return usageError(QStringLiteral("write needs --config and --protocol"));
        const auto requested = parseRequestedConfig(parser.value(config), parser.value(protocol));
        if (const auto *why = std::get_if<QString>(&requested))
            return usageError(*why);
        invocation.write = std::get<RequestedConfig>(requested);
    }
    return invocation;
}

} // namespace cli
